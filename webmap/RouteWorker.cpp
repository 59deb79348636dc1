#include "webmap/RouteWorker.h"

#include "gamelink/ItemText.h"
#include "gamelink/TextTable.h"
#include "hunt/RouteText.h"

#include <algorithm>
#include <cmath>

namespace webmap {

// Everything but the route itself is guarded by the worker's mutex; the route is the worker's
// thread's alone, and an improved one is handed over through improved.
class RouteWorker::Plan
{
public:
    explicit Plan(gamelink::KindSet shown) : kinds(shown) {}

    const gamelink::KindSet kinds;
    // Mends and new plans at the refresh are the first descent alone; the improvement is the
    // improvers' part.
    std::unique_ptr<hunt::Route> route =
        std::make_unique<hunt::Route>(hunt::Route::Options{false, std::chrono::milliseconds(0)});
    std::vector<std::weak_ptr<Client>> clients;
    std::optional<std::chrono::steady_clock::time_point> left;
    std::shared_ptr<const Told> told;
    std::unique_ptr<hunt::Route> improved;
    bool queued = false;
    // The stops at the last look: more than before means items came back, worth a new
    // improvement.
    std::size_t stopCount = 0;
};

std::chrono::milliseconds RouteWorker::budgetFor(std::size_t stops)
{
    return std::clamp(std::chrono::milliseconds(std::int64_t(stops) * budgetPerStop.count()),
                      minimumBudget, improveBudget);
}

RouteWorker::Client::Client(std::shared_ptr<Plan> plan, Tell tell)
    : m_plan(std::move(plan)), m_tell(std::move(tell))
{
}

RouteWorker::RouteWorker() : m_thread([this] { run(); })
{
    for (int i = 0; i < improvers; ++i)
        m_improvers.emplace_back([this] { improve(); });
}

RouteWorker::~RouteWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_improve.notify_all();
    m_thread.join();
    for (std::thread &t : m_improvers)
        t.join();
}

std::shared_ptr<RouteWorker::Client> RouteWorker::add(gamelink::KindSet kinds, Tell tell)
{
    std::lock_guard lock(m_mutex);
    forgetUnused();
    std::shared_ptr<Plan> &plan = m_plans[kinds.bits()];
    if (!plan)
        plan = std::make_shared<Plan>(kinds);
    plan->left.reset();
    auto client = std::make_shared<Client>(plan, std::move(tell));
    plan->clients.push_back(client);
    return client;
}

std::shared_ptr<const RouteWorker::Told> RouteWorker::told(const Client &client)
{
    std::lock_guard lock(m_mutex);
    return client.m_plan->told;
}

void RouteWorker::forgetUnused()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_plans.begin(); it != m_plans.end();) {
        Plan &plan = *it->second;
        std::erase_if(plan.clients, [](const std::weak_ptr<Client> &c) { return c.expired(); });
        if (!plan.clients.empty()) {
            plan.left.reset();
        } else if (!plan.left) {
            plan.left = now;
        } else if (now - *plan.left > keepTime) {
            it = m_plans.erase(it);
            continue;
        }
        ++it;
    }
}

bool RouteWorker::wanted()
{
    std::lock_guard lock(m_mutex);
    forgetUnused();
    return std::any_of(m_plans.begin(), m_plans.end(),
                       [](const auto &entry) { return !entry.second->clients.empty(); });
}

void RouteWorker::update(bool usable, const std::vector<gamelink::MapItem> &items)
{
    auto look = std::make_shared<Look>();
    look->usable = usable;
    if (usable)
        look->items = items;
    {
        std::lock_guard lock(m_mutex);
        // A look still waiting is stale now: only the newest counts.
        m_waiting = std::move(look);
    }
    m_changed.notify_all();
}

nlohmann::json RouteWorker::stopsJson(std::vector<Stop>::const_iterator begin,
                                      std::vector<Stop>::const_iterator end)
{
    nlohmann::json out = nlohmann::json::array();
    for (auto it = begin; it != end; ++it)
        out.push_back({gamelink::TextTable::kindName(it->first), it->second});
    return out;
}

nlohmann::json RouteWorker::edit(const std::vector<Stop> &from, const std::vector<Stop> &to)
{
    const std::size_t whole = stopsJson(to.begin(), to.end()).dump().size();
    nlohmann::json best;
    std::size_t bestSize = whole;
    auto offer = [&](nlohmann::json candidate) {
        const std::size_t size = candidate.dump().size();
        if (size < bestSize) {
            bestSize = size;
            best = std::move(candidate);
        }
    };

    // The changed span: what lies between the common start and the common end.
    std::size_t head = 0;
    while (head < from.size() && head < to.size() && from[head] == to[head])
        ++head;
    std::size_t tail = 0;
    while (tail < from.size() - head && tail < to.size() - head &&
           from[from.size() - 1 - tail] == to[to.size() - 1 - tail])
        ++tail;
    offer({{"at", head},
           {"cut", from.size() - head - tail},
           {"put", stopsJson(to.begin() + std::ptrdiff_t(head), to.end() - std::ptrdiff_t(tail))},
           {"size", to.size()}});

    // Moves, when the stops are the same and only their places changed: the longest run that
    // keeps its order stays, each other stop is put right after the one before it in the new
    // order, in that order, so that the stops placed so far always stand as they will at the end.
    std::vector<Stop> sortedFrom = from;
    std::vector<Stop> sortedTo = to;
    std::sort(sortedFrom.begin(), sortedFrom.end());
    std::sort(sortedTo.begin(), sortedTo.end());
    if (sortedFrom != sortedTo ||
        std::adjacent_find(sortedTo.begin(), sortedTo.end()) != sortedTo.end())
        return best;
    std::map<Stop, std::size_t> placeInTo;
    for (std::size_t i = 0; i < to.size(); ++i)
        placeInTo[to[i]] = i;
    // The longest increasing run of new places, in the old order (patience sorting).
    std::vector<std::size_t> places(from.size());
    for (std::size_t i = 0; i < from.size(); ++i)
        places[i] = placeInTo[from[i]];
    std::vector<std::size_t> ends; // index into places of the smallest end of each length
    std::vector<std::ptrdiff_t> back(from.size(), -1);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const auto at =
            std::lower_bound(ends.begin(), ends.end(), places[i],
                             [&](std::size_t e, std::size_t p) { return places[e] < p; });
        if (at != ends.begin())
            back[i] = std::ptrdiff_t(*(at - 1));
        if (at == ends.end())
            ends.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> stays(to.size(), false);
    for (std::ptrdiff_t i = ends.empty() ? -1 : std::ptrdiff_t(ends.back()); i >= 0;
         i = back[std::size_t(i)])
        stays[places[std::size_t(i)]] = true;
    // Each move is at least "[a,b]," as text: too many of them and the whole list is shorter.
    const std::size_t moveCount = to.size() - ends.size();
    if (moveCount * 6 >= bestSize)
        return best;
    std::vector<Stop> now = from;
    nlohmann::json moves = nlohmann::json::array();
    for (std::size_t t = 0; t < to.size(); ++t) {
        if (stays[t])
            continue;
        const std::size_t f = std::size_t(std::find(now.begin(), now.end(), to[t]) - now.begin());
        now.erase(now.begin() + std::ptrdiff_t(f));
        const std::size_t into =
            t == 0 ? 0
                   : std::size_t(std::find(now.begin(), now.end(), to[t - 1]) - now.begin()) + 1;
        now.insert(now.begin() + std::ptrdiff_t(into), to[t]);
        moves.push_back({f, into});
    }
    offer({{"moves", std::move(moves)}, {"size", to.size()}});
    return best;
}

std::shared_ptr<const RouteWorker::Told> RouteWorker::look(const std::shared_ptr<Plan> &shared,
                                                           const Look &look)
{
    Plan &plan = *shared;
    std::unique_ptr<hunt::Route> better;
    {
        std::lock_guard lock(m_mutex);
        better = std::move(plan.improved);
    }
    std::vector<Stop> stops;
    nlohmann::json next;
    // The plan is kept while the game is away: the same game back goes on with it, another
    // game's list makes a new one.
    if (look.usable && !look.items.empty()) {
        plan.route->update(look.items, plan.kinds);
        if (better) {
            // The improvement began from an older look; brought up to this one, it is taken
            // when it is shorter.
            better->update(look.items, plan.kinds);
            if (better->length() < plan.route->length())
                plan.route = std::move(better);
        }
        const hunt::Route &route = *plan.route;
        if (route.stops().size() > plan.stopCount)
            queueImprovement(shared);
        plan.stopCount = route.stops().size();
        stops.reserve(route.stops().size());
        for (const hunt::Route::Stop &stop : route.stops())
            stops.emplace_back(stop.item.kind, stop.item.number);
        next = {{"text", hunt::RouteText::title(route)}};
        if (const auto stop = route.next()) {
            next["kind"] = gamelink::TextTable::kindName(stop->item.kind);
            next["number"] = stop->item.number;
            next["title"] = gamelink::ItemText::title(stop->item);
            next["distance"] = std::round(route.nextDistance() * 100.0) / 100.0;
        }
    }
    const std::shared_ptr<const Told> before = plan.told;
    const bool sameOrder = before && *before->stops == stops;
    if (sameOrder && before->next == next)
        return before;
    auto told = std::make_shared<Told>();
    told->next = std::move(next);
    if (sameOrder) {
        told->order = before->order;
        told->stops = before->stops;
        told->route = before->route;
        told->edit = before->edit;
    } else {
        told->order = before ? before->order + 1 : 1;
        told->route = std::make_shared<const nlohmann::json>(stopsJson(stops.begin(), stops.end()));
        told->edit = std::make_shared<const nlohmann::json>(before ? edit(*before->stops, stops)
                                                                   : nlohmann::json());
        told->stops = std::make_shared<const std::vector<Stop>>(std::move(stops));
    }
    std::lock_guard lock(m_mutex);
    plan.told = told;
    return told;
}

void RouteWorker::queueImprovement(const std::shared_ptr<Plan> &plan)
{
    {
        std::lock_guard lock(m_mutex);
        if (plan->queued)
            return;
        plan->queued = true;
        m_queue.push_back(plan);
    }
    m_improve.notify_one();
}

void RouteWorker::improve()
{
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_improve.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            return;
        const std::shared_ptr<Plan> plan = m_queue.front().lock();
        m_queue.pop_front();
        if (!plan)
            continue;
        const std::shared_ptr<const Look> look = m_latest;
        if (!look || !look->usable || look->items.empty()) {
            plan->queued = false;
            continue;
        }
        // Fewer stops need less time.
        const auto stops = std::count_if(
            look->items.begin() + 1, look->items.end(),
            [&](const gamelink::MapItem &item) { return plan->kinds.contains(item.kind); });
        const std::chrono::milliseconds budget = budgetFor(std::size_t(stops));
        // The improvers' time comes from one account: a burst for the kind sets a player shows
        // at first, then a small share of one core, so that kind sets met without end (a page
        // that switches or reconnects at will) are improved in turn and never take the cores.
        for (;;) {
            const Clock::time_point now = Clock::now();
            m_credit = std::min(Seconds(burstTime).count(),
                                m_credit + Seconds(now - m_credited).count() * creditShare);
            m_credited = now;
            const double missing = Seconds(budget).count() - m_credit;
            if (missing <= 0.0)
                break;
            if (m_improve.wait_for(lock, Seconds(missing / creditShare), [this] { return m_quit; }))
                return;
        }
        m_credit -= Seconds(budget).count();
        plan->queued = false;
        lock.unlock();
        // A whole plan on this thread, its budget spent here: the worker goes on mending
        // meanwhile and takes the result at its next look.
        const Clock::time_point began = Clock::now();
        auto fresh = std::make_unique<hunt::Route>(hunt::Route::Options{false, budget});
        fresh->update(look->items, plan->kinds);
        const Seconds spent = Clock::now() - began;
        lock.lock();
        // What the plan did not take goes back; the time of a busy machine's waits does not
        // count against the account.
        m_credit += std::max(0.0, Seconds(budget).count() - spent.count());
        plan->improved = std::move(fresh);
    }
}

void RouteWorker::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || m_waiting; });
        if (m_quit)
            return;
        const std::shared_ptr<const Look> look = std::move(m_waiting);
        m_waiting.reset();
        m_latest = look;
        forgetUnused();
        // Only plans that have clients are kept up to date; one kept for a page that may come
        // again catches up when it does.
        std::vector<std::pair<std::shared_ptr<Plan>, std::vector<std::shared_ptr<Client>>>> busy;
        for (const auto &[kinds, plan] : m_plans) {
            std::vector<std::shared_ptr<Client>> clients;
            for (const std::weak_ptr<Client> &c : plan->clients) {
                if (auto client = c.lock())
                    clients.push_back(std::move(client));
            }
            if (!clients.empty())
                busy.emplace_back(plan, std::move(clients));
        }
        lock.unlock();
        for (auto &[plan, clients] : busy) {
            const std::shared_ptr<const Told> before = plan->told;
            const std::shared_ptr<const Told> now = this->look(plan, *look);
            if (now == before)
                continue;
            for (const std::shared_ptr<Client> &client : clients)
                client->m_tell(now);
        }
        // The last hold on a client that has gone ends here, off the caller's thread.
        busy.clear();
        lock.lock();
    }
}

} // namespace webmap
