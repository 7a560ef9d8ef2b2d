/*
 * Gives each test its own StandinServer on a port the system picks and sends every service
 * endpoint to it, undoing both in TearDown. waitFor runs the event loop so tests can wait for
 * asynchronous traffic.
 */
#include "StandinFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include "Endpoints.h"

StandinFixture::StandinFixture() = default;

StandinFixture::~StandinFixture()
{
    // TearDown resets m_server, so this runs only when TearDown did not.
    if (m_server)
        TearDown();
}

void StandinFixture::SetUp()
{
    m_server = std::make_unique<StandinServer>();
    // On failure ASSERT_TRUE leaves SetUp, so no endpoint is redirected.
    ASSERT_TRUE(m_server->start(0)) << m_server->errorString().toStdString();
    for (const QString &service : StandinServer::serviceNames())
        Endpoints::setOverride(StandinServer::endpointName(service), m_server->baseUrl(service));
}

void StandinFixture::TearDown()
{
    Endpoints::clearOverrides();
    m_server.reset();
    // Let sockets and replies that were closed by the teardown finish their deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool StandinFixture::waitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        // Blocks for up to 20 ms waiting for events, then checks the predicate and deadline again.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

bool StandinFixture::waitForRequests(const QString &key, int count, int timeoutMs)
{
    // Needs SetUp to have run, since it dereferences m_server.
    return waitFor([&] { return m_server->requestsFor(key).size() >= count; }, timeoutMs);
}
