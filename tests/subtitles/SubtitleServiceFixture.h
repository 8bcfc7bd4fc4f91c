/*
 * Sets up one test's surroundings for an OpenSubtitles client: settings() wires the fake service,
 * keyring and defaults into a client configuration, and await() turns a callback-style call into a
 * plain return value. token() and storeToken() reach into the same keyring the client is given, so
 * a test can prepare or check the stored token without going through the client.
 */
#pragma once

#include "FakeOpenSubtitles.h"

#include "platform/InMemoryKeychain.h"
#include "platform/KeychainStore.h"
#include "platform/UserDefaults.h"
#include "subtitles/OpenSubtitlesClient.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

namespace varnel::test {

inline constexpr const char* kTestKey = "abcdefghijklmnopqrstuvwxyz012345";
inline constexpr const char* kTestSupport = "help@example.org";

// A fake service on 127.0.0.1, an in-memory keyring and settings in a temporary folder.
class SubtitleServiceFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(trustedCertificate().isValid()) << "the openssl command made no certificate"; }

    // Passing std::nullopt gives settings without a built-in key. The keychain and defaults
    // pointers lead to the fixture's own members, so they hold only while the fixture lives.
    OpenSubtitlesClient::Settings settings(std::optional<QString> key = QString::fromLatin1(kTestKey)) const
    {
        OpenSubtitlesClient::Settings settings;
        settings.endpoint = {m_fake.restBase(), QUrl(QStringLiteral("https://home.example.org")),
                             QUrl(QStringLiteral("https://terms.example.org")), QStringLiteral("OpenSubtitles.com")};
        settings.builtInKey = std::move(key);
        settings.extraCaCertificates = {trustedCertificate().certificate};
        settings.keychain = const_cast<InMemoryKeychain*>(&m_keychain);
        settings.defaults = const_cast<UserDefaults*>(&m_defaults);
        settings.supportAddress = QString::fromLatin1(kTestSupport);
        return settings;
    }

    // Starts a call and waits for its one answer.
    template <class T, class Start>
    OpenSubtitlesResult<T> await(Start start)
    {
        std::optional<OpenSubtitlesResult<T>> answer;
        int answers = 0;
        start([&](OpenSubtitlesResult<T> result) {
            ++answers;
            answer.emplace(std::move(result));
        });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }, 120000));
        // One more round of events lets a second answer already queued arrive before the count is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, 1);
        // After a timeout the caller still gets a value, an unreachable error, so the test can run
        // on.
        return answer.value_or(OpenSubtitlesResult<T>(OpenSubtitlesClientError::of(OpenSubtitlesClientError::Kind::unreachable)));
    }

    QString token() const
    {
        return m_keychain.read(QString::fromLatin1(KeychainStore::kOpenSubtitlesTokenAccount)).value;
    }
    void storeToken(const QString& value)
    {
        m_keychain.save(value, QString::fromLatin1(KeychainStore::kOpenSubtitlesTokenAccount));
    }

    // Declared before m_defaults, whose initializer asks it for a path.
    TempDir m_dir;
    InMemoryKeychain m_keychain;
    UserDefaults m_defaults{m_dir.file(QStringLiteral("defaults.json"))};
    FakeOpenSubtitles m_fake;
};

} // namespace varnel::test
