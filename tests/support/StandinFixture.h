#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <memory>

#include "StandinServer.h"

// Starts the stand-in servers in-process on free ports and points the app's endpoints at
// them; tears both down at the end. Use as a test fixture base (class MyTest : public
// StandinFixture) or hold one in a fixture of your own and call setUp()/tearDown().
class StandinFixture : public ::testing::Test
{
public:
    StandinFixture();
    ~StandinFixture() override;

    StandinServer &standin() { return *m_server; }
    QString url(const QString &service) const { return m_server->baseUrl(service); }

    // Runs the event loop until pred() holds or timeoutMs passes (default 5 s); true when it held.
    static bool waitFor(const std::function<bool()> &pred, int timeoutMs = 20000);
    // Waits until the stand-in has received `count` requests for the key.
    bool waitForRequests(const QString &key, int count = 1, int timeoutMs = 20000);

    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<StandinServer> m_server;
};
