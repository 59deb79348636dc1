// The live map: Leaflet on a square of the game world, fed by the server's /live socket.
'use strict';

(function () {
  // The token comes once in the printed address and is kept in this origin's own storage, which
  // a page on another port can't read. The address bar and the history lose it at once.
  function takeToken() {
    const key = 'velmap-token';
    const params = new URLSearchParams(location.search);
    const given = params.get('token');
    let stored = null;
    try {
      stored = localStorage.getItem(key);
      if (given) localStorage.setItem(key, given);
    } catch (e) {
      // Storage refused (a private window): the token lives as long as the page.
    }
    if (params.has('token')) {
      params.delete('token');
      const rest = params.toString();
      history.replaceState(history.state, '', location.pathname + (rest ? '?' + rest : '') + location.hash);
    }
    return given || stored;
  }

  const token = takeToken();
  const teleportAllowed = document.querySelector('meta[name="velmap-teleport"]').content === 'on';
  const kinds = ['tag', 'snapshot', 'horseshoe', 'oyster', 'jump'];
  const worldHalf = 3000;

  // World x to the right and y upward; Leaflet's simple CRS takes [y, x].
  const bounds = L.latLngBounds([-worldHalf, -worldHalf], [worldHalf, worldHalf]);
  const map = L.map('map', {
    crs: L.CRS.Simple,
    minZoom: -4,
    maxZoom: 3,
    zoomSnap: 0.25,
    maxBounds: bounds.pad(0.1),
    attributionControl: false,
  });
  L.imageOverlay('images/map.png', bounds).addTo(map);
  // The whole world at first, at the largest zoom step that holds it all.
  map.fitBounds(bounds);

  // A phone's width: the layer control folds behind its button and the status sits at the bottom.
  // In landscape it starts folded too: open, it would hide a third of the map's height.
  const narrow = window.matchMedia('(max-width: 599px)').matches;
  const landscape = window.matchMedia('(orientation: landscape)').matches;

  // Every marker's icon, an item's, CJ's or a cluster's: the kind's picture in a box, and a
  // cluster's count beside it. An item's box is padded, so that a finger hits it even where the
  // picture is small.
  // A cluster whose items all lie in cities not open yet is dimmed as its items are.
  function kindIcon(kind, size, touch, count, locked) {
    const pad = Math.max(0, (touch - size) / 2);
    const cluster = count !== undefined;
    return L.divIcon({
      html: '<img src="images/' + kind + '.png" alt="">' + (cluster ? '<span>' + count + '</span>' : ''),
      iconSize: [size, size],
      iconAnchor: [size / 2 + pad, size / 2 + pad],
      popupAnchor: [0, -size / 2],
      className: cluster
        ? 'velmap-cluster velmap-cluster-' + kind + (locked ? ' velmap-cluster-locked' : '')
        : 'velmap-icon velmap-pad' + pad,
    });
  }
  const icons = {};
  for (const kind of kinds) icons[kind] = kindIcon(kind, 22, 40);

  // At low zoom a kind's markers gather into clusters that show its icon and how many lie there;
  // a tap on one zooms in. From zoom 0 (a world unit a pixel) every marker stands alone.
  const layers = {};
  for (const kind of kinds)
    layers[kind] = L.markerClusterGroup({
      iconCreateFunction: (cluster) =>
        kindIcon(kind, 44, 44, cluster.getChildCount(), cluster.getAllChildMarkers().every((m) => m.velmapLocked)),
      maxClusterRadius: 80,
      disableClusteringAtZoom: 0,
      showCoverageOnHover: false,
      removeOutsideVisibleBounds: false,
    }).addTo(map);
  // The trail's and the route's colours are the desktop's, apart from every kind's: charcoal
  // and cyan, where white and magenta were taken for the oysters and the tags.
  const trailColor = '#24272e';
  const routeColor = '#00d0d0';
  const trailLine = L.polyline([], { color: trailColor, weight: 3, opacity: 0.85, interactive: false });
  trailLine.addTo(map);
  // Larger than an item's icon and above every one, as the game's radar draws the player.
  const player = L.marker([0, 0], {
    icon: L.divIcon({
      html: '<img src="images/CJ.png" alt="">',
      iconSize: [33, 33],
      iconAnchor: [20, 20],
      popupAnchor: [0, -16],
      className: 'velmap-icon velmap-player velmap-pad3',
    }),
    title: '',
    zIndexOffset: 100000,
    keyboard: false,
  });
  let playerShown = false;

  // Where the camera looks, as a faint wedge from CJ, 60 degrees wide, and where he faces, as a
  // small pointer at his icon's edge. Both keep their size on the screen, so the wedge's reach in
  // the world shrinks as the map zooms in. They lie under the icons and take no taps.
  map.createPane('velmapView').style.zIndex = 450;
  const wedgeReach = 90;
  const wedgeHalf = (30 * Math.PI) / 180;
  const wedgeEdge = [wedgeReach * Math.sin(wedgeHalf), wedgeReach * (1 - Math.cos(wedgeHalf))];
  const viewMarker = L.marker([0, 0], {
    pane: 'velmapView',
    interactive: false,
    keyboard: false,
    icon: L.divIcon({
      className: 'velmap-view',
      iconSize: [0, 0],
      html:
        '<svg class="velmap-wedge" width="' + 2 * wedgeReach + '" height="' + 2 * wedgeReach + '">' +
        '<path d="M' + wedgeReach + ' ' + wedgeReach + 'L' + (wedgeReach - wedgeEdge[0]) + ' ' + wedgeEdge[1] +
        'A' + wedgeReach + ' ' + wedgeReach + ' 0 0 1 ' + (wedgeReach + wedgeEdge[0]) + ' ' + wedgeEdge[1] + 'Z"/></svg>' +
        '<svg class="velmap-pointer" width="44" height="44"><path d="M22 0L28 9H16Z"/></svg>',
    }),
  });
  function turn(element, degrees) {
    element.style.display = typeof degrees === 'number' ? '' : 'none';
    if (typeof degrees === 'number') element.style.transform = 'rotate(' + degrees + 'deg)';
  }
  function drawView() {
    const p = state && state.player;
    const shown = playerShown && known(p) && (typeof p.view === 'number' || typeof p.heading === 'number');
    if (!shown) {
      viewMarker.remove();
    } else {
      viewMarker.setLatLng(player.getLatLng());
      viewMarker.addTo(map);
      const element = viewMarker.getElement();
      turn(element.querySelector('.velmap-wedge'), p.view);
      turn(element.querySelector('.velmap-pointer'), p.heading);
    }
    // Indoors he is drawn dimmed where he went in.
    player.setOpacity(known(p) && p.inside ? 0.5 : 1);
  }
  // Through every glide step and leap.
  player.on('move', (event) => {
    if (map.hasLayer(viewMarker)) viewMarker.setLatLng(event.latlng);
  });

  // The route from CJ through what is left of the kinds shown, as the desktop draws it: the next
  // five legs strong, the rest faint, under the icons, the next stop ringed. The server plans it
  // for the kinds this page names when it connects, so a switched layer connects again. Every
  // point is kept (no smoothing, no clipping): a stop must not drop out of the line.
  const strongLegs = 5;
  const routeLayer = L.layerGroup();
  const routeFaint = L.polyline([], {
    color: routeColor, weight: 2, opacity: 0.45, interactive: false, smoothFactor: 0, noClip: true,
    className: 'velmap-route-faint',
  }).addTo(routeLayer);
  // The strong legs in a dark casing, which holds the cyan apart from the pale land and the sea.
  const routeCasing = L.polyline([], {
    color: trailColor, weight: 6, opacity: 0.7, interactive: false, smoothFactor: 0, noClip: true,
  }).addTo(routeLayer);
  const routeStrong = L.polyline([], {
    color: routeColor, weight: 3, opacity: 1, interactive: false, smoothFactor: 0, noClip: true,
    className: 'velmap-route-strong',
  }).addTo(routeLayer);
  const nextRing = L.circleMarker([0, 0], {
    radius: 16, color: routeColor, weight: 3, fill: false, interactive: false, className: 'velmap-next-ring',
  });
  // The item whose popup is open, ringed as the desktop rings what a pick names: a white ring in
  // a dark one shows on every ground.
  const namedRing = L.layerGroup([
    L.circleMarker([0, 0], { radius: 18, color: '#1b2330', weight: 6, fill: false, interactive: false }),
    L.circleMarker([0, 0], {
      radius: 18, color: '#ffffff', weight: 3, fill: false, interactive: false, className: 'velmap-named-ring',
    }),
  ]);
  function ringNamed(marker) {
    namedRing.eachLayer((ring) => ring.setLatLng(marker.getLatLng()));
    namedRing.addTo(map);
  }

  const markers = new Map(); // "kind#number" -> marker
  const layerControl = L.control.layers(null, {}, { collapsed: narrow || landscape, position: 'topright' });
  layerControl.addTo(map);
  let counts = null;

  // The layer control names each kind with its count left, and how many of them lie in cities
  // not open yet. Its entries are named again in place, so that a control the user has opened
  // stays open.
  function updateLayerControl(newCounts) {
    if (counts && kinds.every((k) => counts[k] === newCounts[k] && counts[k + ' locked'] === newCounts[k + ' locked']))
      return;
    counts = newCounts;
    for (const kind of kinds) layerControl.removeLayer(layers[kind]);
    layerControl.removeLayer(trailLine);
    layerControl.removeLayer(routeLayer);
    for (const kind of kinds) {
      const locked = counts[kind + ' locked'];
      layerControl.addOverlay(
        layers[kind],
        '<img class="velmap-legend" src="images/' + kind + '.png" alt="">' +
          kind + 's (' + counts[kind] + ')' + (locked ? ' (' + locked + ' locked)' : ''),
      );
    }
    layerControl.addOverlay(trailLine, lineLegend(trailColor) + 'trail');
    layerControl.addOverlay(routeLayer, lineLegend(routeColor) + 'route');
  }

  function lineLegend(color) {
    return '<span class="velmap-legend velmap-legend-line" style="background:' + color + '"></span>';
  }

  // A labelled checkbox in the map's corner; its clicks stay off the map below it.
  function addCheckbox(id, text, checked, onChange) {
    const Checkbox = L.Control.extend({
      onAdd: function () {
        const box = L.DomUtil.create('div', 'velmap-' + id + ' leaflet-bar');
        const label = L.DomUtil.create('label', '', box);
        this.checkbox = L.DomUtil.create('input', '', label);
        this.checkbox.type = 'checkbox';
        this.checkbox.id = id;
        this.checkbox.checked = checked;
        label.appendChild(document.createTextNode(' ' + text));
        L.DomEvent.disableClickPropagation(box);
        L.DomEvent.on(this.checkbox, 'change', () => onChange(this.checkbox.checked));
        return box;
      },
    });
    const control = new Checkbox({ position: 'topleft' });
    control.addTo(map);
    return control;
  }

  // Follow CJ: on at start; the user's own pan turns it off.
  let follow = true;
  const followControl = addCheckbox('follow', 'follow CJ', true, (on) => {
    follow = on;
    if (follow) centreOnPlayer();
  });
  function stopFollowing() {
    follow = false;
    followControl.checkbox.checked = false;
  }
  map.on('dragstart', stopFollowing);

  // The proximity sound. A phone's browser plays nothing before a tap on the page: this toggle
  // is that tap, and makes the audio context inside it.
  let soundOn = false;
  addCheckbox('sound', 'sound', false, setSound);
  // A tap on a cluster looks somewhere else: following CJ would pull the view away at once.
  for (const kind of kinds) layers[kind].on('clusterclick', stopFollowing);

  const banner = document.getElementById('banner');
  // calm: the game's situation, not a fault.
  function showBanner(text, calm) {
    banner.textContent = text;
    banner.hidden = !text;
    banner.classList.toggle('velmap-situation', !!calm);
  }

  function popupContent(item) {
    const box = document.createElement('div');
    box.className = 'velmap-popup';
    const title = document.createElement('p');
    title.textContent = item.title;
    box.appendChild(title);
    if (teleportAllowed) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'velmap-teleport';
      button.textContent = 'Teleport here';
      const outcome = document.createElement('div');
      outcome.className = 'velmap-outcome';
      button.addEventListener('click', () => teleport(item, outcome));
      box.appendChild(button);
      box.appendChild(outcome);
    }
    return box;
  }

  // While the game's situation forbids a teleport, the desktop names the item and the reason
  // instead of asking; velmap-serve refuses it the same way where this page's state is behind.
  function teleportRefusal() {
    if (state && fromSave()) return 'no teleport from a save';
    if (!state || state.status !== 'ok') return null;
    const game = state.game || {};
    if (known(state.player) && state.player.inside) return 'no teleport while CJ is inside';
    if (game.paused === true) return 'no teleport while the game is paused';
    if (game.cutscene === true) return 'no teleport while a cutscene runs';
    return null;
  }

  function teleport(item, outcome) {
    const refusal = teleportRefusal();
    if (refusal) {
      outcome.textContent = item.title + '; ' + refusal;
      return;
    }
    if (!window.confirm(teleportQuestion(item))) return;
    outcome.textContent = 'Teleporting…';
    fetch('teleport', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Velmap-Token': token },
      body: JSON.stringify({ kind: item.kind, number: item.number }),
      credentials: 'omit',
      cache: 'no-store',
    })
      .then((response) => response.json().catch(() => ({})).then((body) => ({ response, body })))
      .then(({ response, body }) => {
        if (response.ok) outcome.textContent = 'CJ teleported to ' + body.title;
        else if (response.status === 404) outcome.textContent = "Couldn't teleport: " + item.title + ' is no longer in the game';
        else if (body.text) outcome.textContent = body.text;
        else outcome.textContent = "Couldn't teleport (" + response.status + ')';
      })
      .catch(() => {
        outcome.textContent = "Couldn't teleport: no connection to velmap-serve";
      });
  }

  // The desktop's question, word for word: the warning and the kind's hint.
  const teleportWarning = '\n\nAttention:\n* Take care NOT to be inside savehouses, restaurants, etc.\n';
  const teleportHints = {
    tag: '* Be careful with the WALLS when teleporting to TAGS!\n',
    snapshot: '* SNAPSHOTS are often at great height, so CJ may drop to DEATH!\n',
    horseshoe: '* Some HORSESHOES are on roofs of high buildings, WATCH OUT!\n',
    oyster: '* Be careful when teleporting to OYSTERS when standing OUTSIDE the water!\n',
    jump: '* Try the NRG-500 bike for UNIQUE JUMPS\n',
  };
  function teleportQuestion(item) {
    return 'Teleport CJ to ' + item.kind + ' #' + item.number + ' ?' + teleportWarning + teleportHints[item.kind];
  }

  // Towards CJ at the zoom the player chose: where the window holds more than the world along
  // an axis, the world stays centred on that axis rather than CJ, so that following him never
  // pushes part of the world off the screen; nearer, the view stops at the world's edge, which
  // still holds him in view.
  function centreOnPlayer() {
    if (!playerShown) return;
    const at = player.getLatLng();
    const half = map.getSize().divideBy(2);
    const scale = map.getZoomScale(map.getZoom(), 0);
    const along = (value, halfPixels) => {
      const reach = halfPixels / scale;
      if (reach >= worldHalf) return 0;
      return Math.max(-worldHalf + reach, Math.min(worldHalf - reach, value));
    };
    const centre = L.latLng(along(at.lat, half.y), along(at.lng, half.x));
    if (!map.getCenter().equals(centre)) map.panTo(centre, { animate: false });
  }

  function known(point) {
    return point && point.x !== null && point.y !== null;
  }

  function itemKey(kind, number) {
    return kind + '#' + number;
  }

  function removeMarker(key) {
    const marker = markers.get(key);
    if (!marker) return;
    layers[marker.velmapKind].removeLayer(marker);
    markers.delete(key);
  }

  function addMarker(item) {
    if (!(item.kind in layers) || !known(item)) return;
    // Locked (in a city the story has not opened): at half opacity, as the desktop draws it.
    const marker = L.marker([item.y, item.x], {
      icon: icons[item.kind], title: item.title, keyboard: false, opacity: item.locked ? 0.5 : 1,
    });
    marker.velmapKind = item.kind;
    marker.velmapLocked = !!item.locked;
    marker.bindPopup(() => popupContent(item));
    marker.on('popupopen', () => ringNamed(marker));
    marker.on('popupclose', () => namedRing.remove());
    layers[item.kind].addLayer(marker);
    markers.set(itemKey(item.kind, item.number), marker);
  }

  function countItems() {
    const newCounts = {};
    for (const kind of kinds) newCounts[kind] = newCounts[kind + ' locked'] = 0;
    for (const marker of markers.values()) {
      newCounts[marker.velmapKind] += 1;
      if (marker.velmapLocked) newCounts[marker.velmapKind + ' locked'] += 1;
    }
    updateLayerControl(newCounts);
  }

  // CJ glides from where he is drawn to each new place, so that ten reads a second look like a
  // drive. The glide is shorter than the time between reads, which keeps him close behind the
  // game; a leap no car makes in a tenth of a second (a teleport, another game) is drawn at once.
  const glideMs = 40;
  const leapWorld = 150;
  let glide = null;
  function drawPlayerAt(where) {
    player.setLatLng(where);
    // The line starts at CJ as drawn (drawTrail), so it follows him through the glide.
    const pieces = trailLine.getLatLngs();
    if (trailFromPlayer && pieces.length > 0 && pieces[0].length > 0) {
      pieces[0][0] = where;
      trailLine.setLatLngs(pieces);
    }
    const route = routeStrong.getLatLngs();
    if (route.length > 1 && map.hasLayer(routeLayer)) {
      route[0] = where;
      routeStrong.setLatLngs(route);
      routeCasing.setLatLngs(route);
    }
    if (follow) centreOnPlayer();
  }
  function glideStep() {
    if (!glide) return;
    const t = Math.max(0, Math.min(1, (performance.now() - glide.start) / glideMs));
    const from = glide.from;
    const to = glide.to;
    if (t >= 1) glide = null;
    drawPlayerAt(L.latLng(from.lat + (to.lat - from.lat) * t, from.lng + (to.lng - from.lng) * t));
    if (glide) requestAnimationFrame(glideStep);
  }

  function showPlayer(p) {
    if (!known(p)) {
      glide = null;
      if (playerShown) {
        player.remove();
        playerShown = false;
      }
      return;
    }
    const element = player.getElement();
    if (element) element.title = p.title;
    player.options.title = p.title;
    const to = L.latLng(p.y, p.x);
    if (!playerShown) {
      player.setLatLng(to);
      player.addTo(map);
      playerShown = true;
      if (follow) centreOnPlayer();
      return;
    }
    const from = player.getLatLng();
    if (Math.abs(to.lat - from.lat) + Math.abs(to.lng - from.lng) > leapWorld) {
      glide = null;
      drawPlayerAt(to);
      return;
    }
    // A glide still running when a newer place comes: the page is behind the game, so CJ goes
    // to the newest place at once rather than later.
    if (glide !== null) {
      glide = null;
      drawPlayerAt(to);
      return;
    }
    glide = { from: from, to: to, start: performance.now() };
    requestAnimationFrame(glideStep);
  }

  // A new order as an edit of the one the page holds (the server's RouteWorker::edit): each move
  // takes a stop out at one index and puts it in at another, one after the other, or the changed
  // span is replaced. Null when the edit does not fit or leaves another length than the server
  // says: the page has lost its place and asks for the whole state.
  function applyRouteEdit(route, edit) {
    const out = route.slice();
    if (Array.isArray(edit.moves)) {
      for (const move of edit.moves) {
        if (move[0] < 0 || move[0] >= out.length) return null;
        const stop = out.splice(move[0], 1)[0];
        if (move[1] < 0 || move[1] > out.length) return null;
        out.splice(move[1], 0, stop);
      }
    } else {
      if (edit.at < 0 || edit.cut < 0 || edit.at + edit.cut > out.length || !Array.isArray(edit.put)) return null;
      out.splice(edit.at, edit.cut, ...edit.put);
    }
    return out.length === edit.size ? out : null;
  }
  window.velmapApplyRouteEdit = applyRouteEdit;
  let routeLost = false;

  function measureCue() {
    const item = cueTarget(state.cue);
    const p = state.player;
    if (!item || ![item.x, item.y, item.z, p.x, p.y, p.z].every((v) => typeof v === 'number')) return;
    state.cue.distance = Math.hypot(item.x - p.x, item.y - p.y, item.z - p.z);
  }

  // Where a stop is drawn: its marker, or nothing when the page has not got the item (yet).
  function stopPlace(stop) {
    const marker = markers.get(itemKey(stop[0], stop[1]));
    return marker ? marker.getLatLng() : null;
  }

  function drawRoute() {
    const shown = map.hasLayer(routeLayer) && state && Array.isArray(state.route);
    const places = [];
    if (shown) {
      for (const stop of state.route) {
        const place = stopPlace(stop);
        if (place) places.push(place);
      }
    }
    const line = playerShown && places.length > 0 ? [player.getLatLng()].concat(places) : places;
    routeStrong.setLatLngs(line.slice(0, strongLegs + 1));
    routeCasing.setLatLngs(routeStrong.getLatLngs());
    routeFaint.setLatLngs(line.length > strongLegs + 1 ? line.slice(strongLegs) : []);
    if (places.length > 0) {
      nextRing.setLatLng(places[0]);
      nextRing.addTo(routeLayer);
    } else {
      nextRing.remove();
    }
    // The desktop's title for the route, in the bar.
    const next = document.getElementById('next');
    next.textContent = shown && state.next ? state.next.text : '';
    next.hidden = !next.textContent;
  }

  // The trail in pieces: it breaks before each point that trailBreaks names, where CJ went
  // inside or a cutscene moved him (0: he is not joined to the newest point). Without
  // trailBreaks, as from an older server, it is one line.
  let trailFromPlayer = false;
  function drawTrail() {
    const breaks = new Set(Array.isArray(state.trailBreaks) ? state.trailBreaks : []);
    const pieces = [];
    let line = [];
    trailFromPlayer = playerShown && !breaks.has(0);
    if (trailFromPlayer) line.push(player.getLatLng());
    state.trail.forEach((p, i) => {
      if (breaks.has(i) && line.length > 0) {
        pieces.push(line);
        line = [];
      }
      if (p[0] !== null && p[1] !== null) line.push([p[1], p[0]]);
    });
    if (line.length > 0) pieces.push(line);
    trailLine.setLatLngs(pieces);
  }

  // A save shown, not the running game: its state says so by its source.
  function fromSave() {
    return !!(state.source && state.source.kind === 'save');
  }

  // A link that works says where CJ and the game are when that holds the aids back; a save says
  // which it is and when the game wrote it.
  function showStatus() {
    if (state.status !== 'ok') return showBanner(state.statusText || 'GTA:SA NOT running?!');
    const said = [];
    if (fromSave() && state.statusText) said.push(state.statusText);
    if (known(state.player) && state.player.inside) said.push('CJ is inside');
    if (state.game && state.game.paused === true) said.push('game paused');
    showBanner(said.join('; '), true);
  }

  // The proximity cue's rule and sound. These mirror hunt/CueRule (the rule) and sound/CueSynth
  // (the sound's shape) of the desktop map: change them together.
  const cueRule = {
    range: 150, // world units; silent beyond
    toneWithin: 5, // a steady tone instead of ticks
    shortestInterval: 0.15, // s between tick starts at distance 0...
    intervalSpan: 0.85, // ...plus this share of the range
    nearPitch: 1400, // Hz at distance 0
    farPitch: 700, // Hz at the range
    tickSeconds: 0.03,
    fadeSeconds: 0.004,
    chimeLowHz: 1568,
    chimeHighHz: 2093,
    chimeNoteSeconds: 0.12,
    level: 0.6,
  };
  // Where the target lies from where the camera looks; mirrors hunt/CueDirection.
  const cueDirection = {
    behindBeyond: 125, // degrees either way: behind, the ticks a fifth lower
    behindPitch: 2 / 3,
    onAxis: 15, // degrees either way: on course, each tick brighter
    partialShare: 0.5, // the octave partial's amplitude on course
    rampSeconds: 0.02, // a change of pan glides this long
  };
  const centred = { pan: 0, behind: false, onCourse: false, angle: null };
  // The angle θ of the target from the view (0 ahead, positive to the right, in (-180, 180]),
  // the pan sin θ that a StereoPannerNode plays as the desktop's constant-power gains, and the
  // zones; centred without a view, as before the sound told a direction.
  function directionOf(player, target) {
    if (!known(player) || !target || typeof player.view !== 'number') return centred;
    const dx = target.x - player.x;
    const dy = target.y - player.y;
    if (!isFinite(dx) || !isFinite(dy) || (dx === 0 && dy === 0)) return centred;
    const bearing = (Math.atan2(dx, dy) * 180) / Math.PI;
    let angle = (bearing - player.view) % 360;
    if (angle <= -180) angle += 360;
    else if (angle > 180) angle -= 360;
    return {
      pan: Math.sin((angle * Math.PI) / 180),
      behind: Math.abs(angle) > cueDirection.behindBeyond,
      onCourse: Math.abs(angle) <= cueDirection.onAxis,
      angle: angle,
    };
  }
  // The cue's target as the state lists it: the cue names it, the items place it.
  function cueTarget(target) {
    if (typeof target.x === 'number' && typeof target.y === 'number') return target;
    for (const item of state.items) if (item.kind === target.kind && item.number === target.number) return item;
    return null;
  }
  function cueFor(distance) {
    // Written so that a distance that is no number falls through to silence.
    if (!(distance >= 0 && distance <= cueRule.range)) return { sound: 'silent' };
    const share = distance / cueRule.range;
    const pitch = cueRule.nearPitch - (cueRule.nearPitch - cueRule.farPitch) * share;
    if (distance < cueRule.toneWithin) return { sound: 'tone', pitch: pitch };
    return { sound: 'ticks', interval: cueRule.shortestInterval + cueRule.intervalSpan * share, pitch: pitch };
  }

  let audio = null;
  let cue = { sound: 'silent' };
  let direction = centred;
  let lastTick = -Infinity;
  let tone = null;
  let scheduler = null;
  // Every sound started, for the page's tests: {at: audio time, pitch, what, pan, partial}; and
  // every glide of the tone's pan: {at, pan}.
  window.velmapCueStarts = [];
  window.velmapCuePans = [];
  const canVibrate = typeof navigator.vibrate === 'function';
  let vibrationNoted = false;

  function note(text) {
    const box = document.getElementById('note');
    box.textContent = text;
    box.hidden = false;
    setTimeout(() => {
      box.hidden = true;
    }, 6000);
  }

  // A locked screen suspends the context (iOS: interrupts it); it comes back by itself.
  function resumeAudio() {
    if (soundOn && audio && audio.state !== 'running' && audio.state !== 'closed') audio.resume().catch(() => {});
  }
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) resumeAudio();
  });
  document.addEventListener('pointerdown', resumeAudio, true);

  function setSound(on) {
    soundOn = on;
    if (on) {
      if (!audio) {
        const Context = window.AudioContext || window.webkitAudioContext;
        audio = new Context();
        audio.onstatechange = resumeAudio;
        window.velmapAudio = audio;
      }
      resumeAudio();
      if (!canVibrate && !vibrationNoted) {
        vibrationNoted = true;
        note("This browser can't vibrate: the proximity cue is sound only.");
      }
      if (!scheduler) scheduler = setInterval(scheduleCue, 25);
    } else {
      clearInterval(scheduler);
      scheduler = null;
      cue = { sound: 'silent' };
      setTone(null);
      if (audio) audio.suspend().catch(() => {});
    }
    reconnect();
  }

  // One sine note with soft edges, as the desktop's synthesiser makes it, panned where the
  // target lies; with partial, a second an octave up.
  function beep(at, pitch, seconds, what, partial) {
    const gain = audio.createGain();
    const panner = audio.createStereoPanner();
    panner.pan.value = direction.pan;
    gain.gain.setValueAtTime(0, at);
    gain.gain.linearRampToValueAtTime(cueRule.level, at + cueRule.fadeSeconds);
    gain.gain.setValueAtTime(cueRule.level, at + seconds - cueRule.fadeSeconds);
    gain.gain.linearRampToValueAtTime(0, at + seconds);
    gain.connect(panner).connect(audio.destination);
    const partials = partial ? [[1, 1], [2, cueDirection.partialShare]] : [[1, 1]];
    for (const [times, share] of partials) {
      const osc = audio.createOscillator();
      osc.frequency.value = pitch * times;
      if (share === 1) {
        osc.connect(gain);
      } else {
        const part = audio.createGain();
        part.gain.value = share;
        osc.connect(part).connect(gain);
      }
      osc.start(at);
      osc.stop(at + seconds + 0.01);
    }
    window.velmapCueStarts.push({ at: at, pitch: pitch, what: what, pan: direction.pan, partial: !!partial });
  }

  function setTone(pitch) {
    if (!audio) return;
    const now = audio.currentTime;
    if (pitch === null) {
      if (tone) {
        tone.gain.gain.setTargetAtTime(0, now, cueRule.fadeSeconds);
        tone.osc.stop(now + 0.05);
        tone = null;
      }
      return;
    }
    if (!tone) {
      const osc = audio.createOscillator();
      const gain = audio.createGain();
      const panner = audio.createStereoPanner();
      gain.gain.setValueAtTime(0, now);
      panner.pan.setValueAtTime(direction.pan, now);
      osc.frequency.setValueAtTime(pitch, now);
      osc.connect(gain).connect(panner).connect(audio.destination);
      osc.start(now);
      window.velmapCueStarts.push({ at: now, pitch: pitch, what: 'tone', pan: direction.pan, partial: false });
      tone = { osc: osc, gain: gain, panner: panner, pan: direction.pan };
    }
    tone.gain.gain.setTargetAtTime(cueRule.level, now, cueRule.fadeSeconds);
    tone.osc.frequency.setTargetAtTime(pitch, now, cueRule.fadeSeconds);
    if (tone.pan !== direction.pan) {
      // A glide, not a jump: a pan that jumps clicks.
      tone.panner.pan.cancelScheduledValues(now);
      tone.panner.pan.setValueAtTime(tone.pan, now);
      tone.panner.pan.linearRampToValueAtTime(direction.pan, now + cueDirection.rampSeconds);
      tone.pan = direction.pan;
      window.velmapCuePans.push({ at: now, pan: direction.pan });
    }
  }

  // Indoors, paused, in the menu or in a cutscene nobody hunts: the cue says nothing.
  function notPlaying() {
    const game = state.game || {};
    return !!(state.player && state.player.inside) || game.paused === true || game.cutscene === true;
  }

  // What the state's distance says to play now, and from where; the ticks themselves are laid
  // out ahead.
  function playCue() {
    if (!soundOn || !audio) return;
    const target = state && state.status === 'ok' && known(state.player) && !notPlaying() ? state.cue : null;
    cue = target ? cueFor(target.distance) : { sound: 'silent' };
    direction = target ? directionOf(state.player, cueTarget(target)) : centred;
    if (cue.sound === 'tone') {
      setTone(cue.pitch);
      // Left from the tone, the ticks begin about an interval on.
      lastTick = audio.currentTime;
    } else {
      setTone(null);
    }
    scheduleCue();
  }

  // Ticks are laid out a little ahead in the context's own time, so that a late timer never
  // makes them uneven; in a hidden page timers run once a second, so further ahead there.
  function scheduleCue() {
    if (!audio || audio.state !== 'running' || cue.sound !== 'ticks') {
      if (cue.sound !== 'ticks' && cue.sound !== 'tone') lastTick = -Infinity;
      return;
    }
    const now = audio.currentTime;
    const ahead = document.hidden ? 1.5 : 0.1;
    // A quicker interval shortens the wait for the next tick; after silence one is due at once.
    let due = Math.max(lastTick + cue.interval, now);
    while (due < now + ahead) {
      const pitch = direction.behind ? cue.pitch * cueDirection.behindPitch : cue.pitch;
      beep(due, pitch, cueRule.tickSeconds, 'tick', direction.onCourse);
      if (canVibrate) setTimeout(() => navigator.vibrate(20), Math.max(0, (due - now) * 1000));
      lastTick = due;
      due += cue.interval;
    }
  }

  function chime() {
    if (!soundOn || !audio || audio.state !== 'running') return;
    const now = audio.currentTime;
    beep(now, cueRule.chimeLowHz, cueRule.chimeNoteSeconds, 'chime');
    beep(now + cueRule.chimeNoteSeconds, cueRule.chimeHighHz, cueRule.chimeNoteSeconds, 'chime');
    if (canVibrate) navigator.vibrate([60, 60, 60]);
  }

  // The page's copy of the server's state; StateFeed.h describes the messages that keep it.
  const formVersion = 2;
  let state = null;
  let wholeAsked = false;

  function applyWhole(message) {
    state = message;
    wholeAsked = false;
    showStatus();
    const seen = new Map();
    for (const item of state.items) seen.set(itemKey(item.kind, item.number), item);
    for (const [key, marker] of markers) {
      const item = seen.get(key);
      if (!item || item.title !== marker.options.title || !!item.locked !== marker.velmapLocked) removeMarker(key);
    }
    for (const [key, item] of seen) if (!markers.has(key)) addMarker(item);
    countItems();
    showPlayer(state.player);
    drawView();
    drawTrail();
    drawRoute();
    playCue();
  }

  function applyChange(message) {
    state.seq = message.seq;
    let collected = false;
    for (const name of Object.keys(message)) {
      if (name === 'trail') {
        const change = message.trail;
        if (change.clear) state.trail = [];
        if (change.drop) state.trail.splice(Math.max(0, state.trail.length - change.drop));
        if (change.add) state.trail = change.add.concat(state.trail);
      } else if (name === 'items') {
        const gone = message.items.gone || {};
        const come = message.items.come || [];
        const changed = new Set();
        for (const kind of Object.keys(gone)) for (const number of gone[kind]) changed.add(itemKey(kind, number));
        for (const item of come) changed.add(itemKey(item.kind, item.number));
        for (const key of changed) removeMarker(key);
        for (const item of come) addMarker(item);
        // Gone and not come again: collected (or another game's list, which the status tells).
        const back = new Set(come.map((item) => itemKey(item.kind, item.number)));
        for (const kind of Object.keys(gone)) {
          if (!(kind in layers) || !map.hasLayer(layers[kind])) continue;
          if (gone[kind].some((number) => !back.has(itemKey(kind, number)))) collected = true;
        }
        state.items = state.items.filter((item) => !changed.has(itemKey(item.kind, item.number))).concat(come);
      } else if (name === 'routeEdit') {
        const route = Array.isArray(state.route) ? applyRouteEdit(state.route, message.routeEdit) : null;
        if (route) state.route = route;
        else routeLost = true;
      } else if (name !== 'v' && name !== 'seq') {
        state[name] = message[name];
      }
    }
    if (
      'status' in message ||
      'statusText' in message ||
      'source' in message ||
      'player' in message ||
      'game' in message
    )
      showStatus();
    if ('items' in message) countItems();
    if ('player' in message) showPlayer(state.player);
    if ('player' in message) drawView();
    if ('trail' in message || 'trailBreaks' in message || 'player' in message) drawTrail();
    if ('route' in message || 'routeEdit' in message || 'next' in message || 'items' in message) drawRoute();
    // The chime: something of the kinds shown left the list while the game is found.
    if (collected && state.status === 'ok' && known(state.player)) chime();
    // The server leaves the cue's distance to the page between changes of its target (edits=1):
    // measured here in three dimensions from CJ's place, as the server does.
    if (('cue' in message || 'player' in message) && state.cue && known(state.player)) measureCue();
    if ('cue' in message || 'status' in message || 'player' in message || 'game' in message) playCue();
  }

  function askWhole(socket) {
    if (wholeAsked) return;
    wholeAsked = true;
    socket.send(JSON.stringify({ want: 'full' }));
  }

  function receive(socket, message) {
    if (message.v !== formVersion) return askWhole(socket);
    if (message.full) return applyWhole(message);
    if (!state || message.seq !== state.seq + 1) return askWhole(socket);
    applyChange(message);
    if (routeLost) {
      routeLost = false;
      askWhole(socket);
    }
  }

  // The socket's address beside the page's own, so the page works under any host and path. It
  // names the kinds shown, and asks for the route and the cue while they are on.
  function liveUrl() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const base = location.pathname.replace(/[^/]*$/, '');
    const route = map.hasLayer(routeLayer);
    let query = '';
    if (route || soundOn) {
      query = '?kinds=' + kinds.filter((k) => map.hasLayer(layers[k])).join(',');
      // The page's own form: new orders as edits of the one before, a few stops' worth rather
      // than the whole list, and the distances measured here.
      query += '&edits=1';
      if (route) query += '&route=1';
      if (soundOn) query += '&cue=1';
    }
    return scheme + '//' + location.host + base + 'live' + query;
  }

  const askForAddress = 'No valid access token: open the address that velmap-serve printed';
  // The close code of a refused token; a retry would be refused again.
  const tokenRefused = 4001;

  let retryDelay = 1000;
  let socket = null;
  let retry = null;
  function connect() {
    clearTimeout(retry);
    retry = null;
    socket = new WebSocket(liveUrl());
    const mine = socket;
    // A socket left for a new address says nothing more.
    const current = () => mine === socket;
    socket.onopen = () => {
      if (!current()) return;
      socket.send(token);
      retryDelay = 1000;
      wholeAsked = false;
    };
    socket.onmessage = (event) => {
      if (!current()) return;
      try {
        receive(mine, JSON.parse(event.data));
      } catch (e) {
        console.error(e);
      }
    };
    socket.onclose = (event) => {
      if (!current()) return;
      socket = null;
      if (event.code === tokenRefused) return showBanner(askForAddress);
      showBanner('Connection to velmap-serve lost, reconnecting…');
      retry = setTimeout(connect, retryDelay);
      retryDelay = Math.min(retryDelay * 2, 8000);
    };
  }
  // The route, a kind or the sound switched: the same socket can't ask for something else.
  function reconnect() {
    if (!token) return;
    const old = socket;
    socket = null;
    if (old) old.close();
    connect();
  }
  map.on('overlayadd overlayremove', (event) => {
    const kindLayer = kinds.some((k) => layers[k] === event.layer);
    if (event.layer === routeLayer) drawRoute();
    if (event.layer === routeLayer || (kindLayer && (map.hasLayer(routeLayer) || soundOn))) reconnect();
  });
  if (token) connect();
  else showBanner(askForAddress);
})();
