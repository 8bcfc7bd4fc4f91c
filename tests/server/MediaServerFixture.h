#pragma once

#include "ServerClient.h"

#include "platform/InMemoryKeychain.h"
#include "server/MediaServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace varnel::test {

// An in-process media server on a port the kernel picks, serving the folder "media" of a
// temporary folder, with its paired devices in an in-memory keyring and a clock the test
// moves. Tests may change `options` before start().
class MediaServerFixture : public ::testing::Test {
protected:
    MediaServerFixture();
    void TearDown() override;

    void start();
    quint16 port() const { return server->port(); }
    // Pairs with the current code; the cookie header value ("varnel_token=…").
    QString pair();

    TempDir temp;
    QString media;    // the served folder
    QString outside;  // a folder beside it, not served
    QString vault;    // an excluded folder
    InMemoryKeychain keychain;
    qint64 clock = 1'000'000;
    MediaServer::Options options;
    std::unique_ptr<MediaServer> server;
};

} // namespace varnel::test
