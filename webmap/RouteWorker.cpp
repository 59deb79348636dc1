#include "webmap/RouteWorker.h"

#include "gamelink/ItemText.h"
#include "gamelink/TextTable.h"
#include "hunt/RouteText.h"

#include <cmath>

namespace webmap {

RouteWorker::Client::Client(int kinds, Tell tell) : m_kinds(kinds), m_tell(std::move(tell)) {}

RouteWorker::RouteWorker() : m_thread([this] { run(); }) {}

RouteWorker::~RouteWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::shared_ptr<RouteWorker::Client> RouteWorker::add(int kinds, Tell tell)
{
    auto client = std::make_shared<Client>(kinds, std::move(tell));
    std::lock_guard lock(m_mutex);
    std::erase_if(m_clients, [](const std::weak_ptr<Client> &c) { return c.expired(); });
    m_clients.push_back(client);
    return client;
}

bool RouteWorker::wanted()
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_clients, [](const std::weak_ptr<Client> &c) { return c.expired(); });
    return !m_clients.empty();
}

void RouteWorker::update(bool usable, const std::vector<gamelink::MapItem> &items)
{
    {
        std::lock_guard lock(m_mutex);
        // A look still waiting is stale now: only the newest counts.
        m_waiting = Look{usable, usable ? items : std::vector<gamelink::MapItem>()};
    }
    m_changed.notify_all();
}

nlohmann::json RouteWorker::unknown()
{
    return {{"route", nlohmann::json::array()}, {"next", nullptr}};
}

nlohmann::json RouteWorker::fields(Client &client, const Look &look)
{
    // The plan is kept while the game is away: the same game back goes on with it, another
    // game's list makes a new one.
    if (!look.usable || look.items.empty())
        return unknown();
    hunt::Route &route = client.m_route;
    route.update(look.items, client.m_kinds);
    nlohmann::json stops = nlohmann::json::array();
    for (const hunt::Route::Stop &stop : route.stops())
        stops.push_back({gamelink::TextTable::kindName(stop.item.kind), stop.item.number});
    nlohmann::json next = {{"text", hunt::RouteText::title(route)}};
    if (const auto stop = route.next()) {
        next["kind"] = gamelink::TextTable::kindName(stop->item.kind);
        next["number"] = stop->item.number;
        next["title"] = gamelink::ItemText::title(stop->item);
        next["distance"] = std::round(route.nextDistance() * 100.0) / 100.0;
    }
    return {{"route", std::move(stops)}, {"next", std::move(next)}};
}

void RouteWorker::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || m_waiting; });
        if (m_quit)
            return;
        const Look look = std::move(*m_waiting);
        m_waiting.reset();
        std::vector<std::shared_ptr<Client>> clients;
        for (const std::weak_ptr<Client> &c : m_clients) {
            if (auto client = c.lock())
                clients.push_back(std::move(client));
        }
        lock.unlock();
        for (const std::shared_ptr<Client> &client : clients) {
            nlohmann::json now = fields(*client, look);
            std::string text = now.dump();
            if (text == client->m_told)
                continue;
            client->m_told = std::move(text);
            client->m_tell(std::move(now));
        }
        // The last hold on a client that has gone ends here, off the caller's thread.
        clients.clear();
        lock.lock();
    }
}

} // namespace webmap
