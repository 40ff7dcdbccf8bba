// SPDX-License-Identifier: MIT
// The test connection against the real Firebird client and embedded engine:
// a database the test creates in its own directory, a missing file, and a
// loopback port nobody listens on.
#include "dialog.h"
#include "firebird_sandbox.h"
#include "toolkit_events.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace setup_test;

namespace {

// Set by the global environment's SetUp, before any test in this file runs; the tests only read
// it.
FirebirdSandbox *sandbox = nullptr;

// Stops the engine before the sandbox's directory goes.
class FirebirdEnvironment : public ::testing::Environment {
public:
    void SetUp() override { sandbox = &firebird_sandbox(); }
    // Runs once, after every test has finished.
    void TearDown() override { fb_shutdown(0, fb_shutrsn_app_stopped); }
};

// Registering at namespace scope makes the environment take part in the run; gtest owns it, and
// the pointer is kept only so that the call happens during static initialisation.
const auto *environment = ::testing::AddGlobalTestEnvironment(new FirebirdEnvironment);

// A loopback port that was free a moment ago: connecting to it is refused.
int unused_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the kernel pick a free ephemeral port, and getsockname reads back
    // which one; if any step fails, 3099 is used instead.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 3099;
    // Closing the socket leaves nothing listening, so a later connect to that port gets a refusal
    // rather than a timeout.
    close(fd);
    return ntohs(address.sin_port);
}

class TestConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        tk::record_alerts(true);
        tk::clear_alerts();
    }
    void TearDown() override { tk::record_alerts(false); }
    // An empty string when nothing has been recorded, so tests can compare without checking the
    // size first.
    std::string last_alert() { return tk::alerts().empty() ? std::string() : tk::alerts().back().message; }
};

kvdsn::AttachParameters sysdba(const char *charset = "", int dialect = 3)
{
    kvdsn::AttachParameters p;
    p.user = "SYSDBA";
    p.password = "masterkey";
    p.charset = charset;
    p.dialect = dialect;
    return p;
}

TEST_F(TestConnection, SucceedsAgainstARealDatabase)
{
    std::string path = sandbox->dir().file("sales.fdb");
    ASSERT_EQ(sandbox->create_database(path), "");
    // An empty AttachParameters, unlike sysdba(), sets no user, password or charset.
    EXPECT_EQ(fbsetup::test_connection(path, {}), "Connect test completed successfully");
    EXPECT_EQ(last_alert(), "Connect test completed successfully");
    EXPECT_EQ(fbsetup::test_connection(path, sysdba("UTF8", 1)),
              "Connect test completed successfully");
    // One alert for each of the two test_connection calls.
    ASSERT_EQ(tk::alerts().size(), 2u);
    EXPECT_EQ(tk::alerts()[0].title, "Kestrova Firebird ODBC Driver");
    EXPECT_EQ(tk::alerts()[0].kind, tk::AlertKind::note) << "success is information, not an error";
}

TEST_F(TestConnection, MissingFileShowsTheClientsMessagesOneALine)
{
    std::string path = sandbox->dir().file("missing.fdb");
    std::string shown = fbsetup::test_connection(path, {});
    EXPECT_EQ(shown, "I/O error during \"open\" operation for file \"" + path +
                         "\"\nError while trying to open file\nNo such file or directory");
    EXPECT_EQ(last_alert(), shown);
    EXPECT_EQ(tk::alerts().back().kind, tk::AlertKind::stop) << "failure is an error alert";
}

TEST_F(TestConnection, RefusedPortShowsTheClientsMessages)
{
    std::string database = "127.0.0.1/" + std::to_string(unused_port()) + ":/x.fdb";
    std::string shown = fbsetup::test_connection(database, sysdba());
    // rfind with position 0 only matches at the start, so this is a prefix check.
    EXPECT_EQ(shown.rfind("Unable to complete network request to host \"127.0.0.1\".\n", 0), 0u) << shown;
    EXPECT_NE(shown.find("Failed to establish a connection."), std::string::npos) << shown;
    // The client's message lines must be joined without runs of spaces.
    EXPECT_EQ(shown.find("  "), std::string::npos);
}

TEST_F(TestConnection, LongMessagesAreCutTo255Characters)
{
    // With 200 'm's, the first line alone (about 45 fixed characters plus the path) passes 255, so
    // the cut falls inside the message.
    std::string path = sandbox->dir().file(std::string(200, 'm') + ".fdb");
    std::string shown = fbsetup::test_connection(path, {});
    EXPECT_EQ(shown.size(), 255u);
    std::string full = "I/O error during \"open\" operation for file \"" + path + "\"\nError while trying to open file";
    EXPECT_EQ(full.substr(0, 255), shown);
}

} // namespace
