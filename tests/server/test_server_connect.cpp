// SPDX-License-Identifier: MIT
// Connecting to a Firebird server through unixODBC: the database name in
// every form the client accepts, Role, WireCrypt (also against a server
// that requires encryption), a wrong password (28000 with the server's
// text), a closed port and a host that never answers (08001 within
// SQL_ATTR_LOGIN_TIMEOUT), and the password kept out of the trace and the
// diagnostics. Run under with_datasource.sh with KVFB_SERVER_ROOT set.
#include "server_test.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

using namespace server_test;

namespace {

class ServerConnect : public ::testing::Test {
protected:
    // Starts the shared server once for the whole suite, and creates the database behind the alias
    // only when its file is not yet in KVFB_SERVER_DATA, so later runs against the same server
    // root reuse it.
    static void SetUpTestSuite()
    {
        server = new Server(env_or("KVFB_SERVER_ROOT", ""));
        ASSERT_TRUE(server->start());
        // The alias "kvfbtest" of the server's databases.conf; made once per server root.
        if (access((server->value("KVFB_SERVER_DATA") + "/alias.fdb").c_str(), F_OK) != 0) {
            // The database is created through the alias name, so the server's databases.conf
            // decides where the file goes; the alias case of the first test expects it at
            // KVFB_SERVER_DATA/alias.fdb.
            ASSERT_TRUE(create_database(server->server() + ":kvfbtest", server->password()));
        }
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    // Shared by every test of the suite; it is null outside SetUpTestSuite and TearDownTestSuite.
    static Server *server;
    // The test's database file, which with_datasource.sh created on the server.
    std::string path = env_or("KVFB_TEST_DIR", "") + "/test.fdb";
};

Server *ServerConnect::server = nullptr;

// Each form must reach the same server over TCP, and the server must report the file it opened:
// the test's own path, or alias.fdb for the alias form.
TEST_F(ServerConnect, DatabaseInEveryFormTheClientAccepts)
{
    std::string port = server->value("KVFB_SERVER_PORT");
    struct Form {
        const char *form;
        std::string database;
    } forms[] = {
        {"host/port:path", "127.0.0.1/" + port + ":" + path},
        {"name/port:path", "localhost/" + port + ":" + path},
        {"host:path (the port of the client's firebird.conf)", "127.0.0.1:" + path},
        {"inet://host:port/path", "inet://127.0.0.1:" + port + "/" + path},
        {"inet4://host:port/path", "inet4://127.0.0.1:" + port + "/" + path},
        {"host/port:alias", "127.0.0.1/" + port + ":kvfbtest"},
    };
    for (const Form &f : forms) {
        // SCOPED_TRACE tags any failure inside this iteration with the form's label.
        SCOPED_TRACE(f.form);
        Odbc odbc;
        // On failure the first diagnostic record's message is printed next to the database string
        // that was tried.
        ASSERT_TRUE(SQL_SUCCEEDED(odbc.connect(connection_string(f.database, server->password()))))
            << f.database << ": " << first_record(SQL_HANDLE_DBC, odbc.dbc).second;
        // Checking for TCPv4 shows that every form went over the network, including the plain
        // host:path form.
        EXPECT_EQ(odbc.scalar("SELECT RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') FROM RDB$DATABASE"), "TCPv4");
        std::string file = odbc.scalar("SELECT MON$DATABASE_NAME FROM MON$DATABASE");
        // The alias case is picked by the substring "alias" in the label, and only the last form's
        // label contains it.
        EXPECT_EQ(file, std::string(f.form).find("alias") != std::string::npos
                            ? server->value("KVFB_SERVER_DATA") + "/alias.fdb"
                            : path);
    }
}

TEST_F(ServerConnect, RoleIsTheSessionsRole)
{
    std::string database = server->server() + ":" + path;
    {
        Odbc admin;
        // The admin connection lives in its own block, so it is freed before the role is checked
        // on fresh connections.
        ASSERT_TRUE(SQL_SUCCEEDED(admin.connect(connection_string(database, server->password()))));
        admin.exec("CREATE ROLE KVFB_CLERK");
        admin.exec("GRANT KVFB_CLERK TO SYSDBA");
        // Commits the CREATE ROLE and GRANT before the admin connection closes, so the later
        // connections can use the role.
        SQLEndTran(SQL_HANDLE_DBC, admin.dbc, SQL_COMMIT);
    }
    // With no Role setting the session's role is NONE; with ROLE=KVFB_CLERK it is the granted
    // role.
    const std::pair<const char *, const char *> cases[] = {{"", "NONE"}, {"ROLE=KVFB_CLERK", "KVFB_CLERK"}};
    for (const auto &[setting, role] : cases) {
        Odbc odbc;
        ASSERT_TRUE(SQL_SUCCEEDED(odbc.connect(connection_string(database, server->password(), setting))));
        EXPECT_EQ(odbc.scalar("SELECT CURRENT_ROLE FROM RDB$DATABASE"), role) << setting;
    }
}

// WIRE_ENCRYPTED of a connection with `setting` to `database`, or the
// SQLSTATE and message of the refusal.
std::string wire_encrypted(const std::string &database, const std::string &password, const std::string &setting)
{
    Odbc odbc;
    // On refusal the result starts with the five-character SQLSTATE, then a space and the message,
    // for example "08001 ...". Callers compare the first five characters.
    if (!SQL_SUCCEEDED(odbc.connect(connection_string(database, password, setting)))) {
        auto [state, message] = first_record(SQL_HANDLE_DBC, odbc.dbc);
        return state + " " + message;
    }
    return odbc.scalar("SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_ENCRYPTED') FROM RDB$DATABASE");
}

TEST_F(ServerConnect, WireCryptIsPassedToTheClient)
{
    // The shared server has WireCrypt = Enabled: the client's setting decides.
    std::string database = server->server() + ":" + path;
    const std::pair<const char *, const char *> cases[] = {
        {"", "TRUE"}, {"WireCrypt=Enabled", "TRUE"}, {"WireCrypt=Required", "TRUE"}, {"WireCrypt=Disabled", "FALSE"}};
    for (const auto &[setting, encrypted] : cases)
        EXPECT_EQ(wire_encrypted(database, server->password(), setting), encrypted) << setting;
}

// The second server of the build tree (fixture firebird_server_strict).
TEST_F(ServerConnect, AServerRequiringEncryptionRefusesAClientWithoutIt)
{
    // The second argument starts this server with WireCrypt = Required, so only a client that
    // turns encryption off is refused.
    Server strict(env_or("KVFB_STRICT_SERVER_ROOT", ""), "Required");
    ASSERT_TRUE(strict.start());
    std::string database = strict.server() + ":" + env_or("KVFB_TEST_DIR", "") + "/strict.fdb";
    // Creates strict.fdb on the strict server before any connection to it is tried.
    ASSERT_TRUE(create_database(database, strict.password()));
    EXPECT_EQ(wire_encrypted(database, strict.password(), "WireCrypt=Required"), "TRUE");
    EXPECT_EQ(wire_encrypted(database, strict.password(), "WireCrypt=Enabled"), "TRUE");
    std::string refused = wire_encrypted(database, strict.password(), "WireCrypt=Disabled");
    EXPECT_EQ(refused.substr(0, 5), "08001") << refused;
    EXPECT_NE(refused.find("encryption"), std::string::npos) << refused;
}

TEST_F(ServerConnect, AnUnknownWireCryptValueIsReportedAndIgnored)
{
    Odbc odbc;
    std::string in = connection_string(server->server() + ":" + path, server->password(), "WireCrypt=Maybe");
    // SQLDriverConnect is called directly, so the exact return code can be compared with
    // SQL_SUCCESS_WITH_INFO; 01S00 is ODBC's state for an invalid connection-string attribute.
    SQLRETURN rc = SQLDriverConnect(odbc.dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
    EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(odbc.dbc_state(), "01S00");
}

// Everything the driver writes to standard error (its trace) during `call`.
template <typename Call> std::string stderr_of(Call call)
{
    std::string file = env_or("KVFB_TEST_DIR", "/tmp") + "/stderr.txt";
    // Flushing before the redirect keeps earlier buffered output on the real standard error. The
    // flush after the call sends the call's output into the file before descriptor 2 is restored.
    fflush(stderr);
    // A duplicate of descriptor 2 keeps the original standard error so it can be put back
    // afterwards.
    int saved = dup(2);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    // After dup2, descriptor 2 refers to the file, so the descriptor from open is no longer
    // needed.
    close(fd);
    call();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(file);
    // Reads the whole file into a string. The file is truncated on every call, so each result
    // holds only its own call's output.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ServerConnect, AWrongPasswordIs28000WithTheServersTextAndNoPassword)
{
    std::string database = server->server() + ":" + path;
    const std::string wrong = "Wr0ngPassw0rd";
    std::pair<std::string, std::string> record;
    std::string trace = stderr_of([&] {
        Odbc odbc;
        // TRACE=1 turns the driver's trace on, so the password's absence is checked in real trace
        // output.
        EXPECT_EQ(odbc.connect(connection_string(database, wrong, "TRACE=1")), SQL_ERROR);
        record = first_record(SQL_HANDLE_DBC, odbc.dbc);
    });
    EXPECT_EQ(record.first, "28000");
    EXPECT_NE(record.second.find("Your user name and password are not defined"), std::string::npos) << record.second;
    // The message must carry the server's text but never echo the password that was rejected.
    EXPECT_EQ(record.second.find(wrong), std::string::npos) << record.second;
    EXPECT_EQ(trace.find(wrong), std::string::npos) << trace;

    // A connection that succeeds, traced, by SQLDriverConnect and SQLConnect.
    trace = stderr_of([&] {
        Odbc odbc;
        EXPECT_TRUE(SQL_SUCCEEDED(odbc.connect(connection_string(database, server->password(), "TRACE=1"))));
        odbc.scalar("SELECT 1 FROM RDB$DATABASE");
        Odbc by_dsn;
        // KVFB_DSN falls back to "kvfbtest". SQLConnect takes the user and password as arguments,
        // so that path is traced too.
        std::string dsn = env_or("KVFB_DSN", "kvfbtest"), password = server->password();
        EXPECT_TRUE(SQL_SUCCEEDED(SQLConnect(by_dsn.dbc, text(dsn.c_str()), SQL_NTS, text("SYSDBA"), SQL_NTS,
                                             text(password.c_str()), SQL_NTS)));
    });
    // If the trace were off, the next check would pass on an empty file and prove nothing.
    EXPECT_NE(trace.find("SQLDriverConnect"), std::string::npos) << "the trace was not on";
    EXPECT_EQ(trace.find(server->password()), std::string::npos) << trace;
}

// A port on 127.0.0.1 that refuses connections (bound, never listening).
struct ClosedPort {
    // The socket is bound but never listened on, so a connect to its port is refused at once
    // instead of timing out.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    ClosedPort()
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed sin_port asks the kernel for a free port; getsockname then reads which port
        // it chose.
        bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~ClosedPort() { close(fd); }
};

// A host that never answers: a listener whose backlog is full, so the
// system drops further connection requests as an unreachable host would.
struct SilentHost {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    std::vector<int> queued;
    int port = 0;
    SilentHost()
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        // A backlog of 0 plus three non-blocking connects fills the accept queue. The listener
        // never accepts, so later SYNs go unanswered.
        listen(listener, 0);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
        for (int i = 0; i < 3; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
            queued.push_back(fd);
        }
        // Waits 100 ms so the queued connections have settled before a test connects.
        usleep(100000);
    }
    ~SilentHost()
    {
        for (int fd : queued)
            close(fd);
        close(listener);
    }
};

// A server that accepts the connection and never says a word.
struct MuteServer {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    MuteServer()
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        // The kernel completes the handshakes for up to the backlog without accept, so the client
        // connects and then waits for a reply that never comes.
        listen(listener, 8);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~MuteServer() { close(listener); }
};

// Every case must fail with 08001 within its bound. A closed port fails fast even with timeout 0,
// while the two silent cases rely on the 2 s login timeout plus 1.5 s of slack.
TEST_F(ServerConnect, AnUnreachableServerIs08001WithinTheLoginTimeout)
{
    ClosedPort closed;
    SilentHost silent;
    MuteServer mute;
    struct Case {
        const char *what;
        int port;
        SQLUINTEGER login_timeout;
        double at_most; // seconds
    } cases[] = {
        {"a closed port", closed.port, 0, 2.0},
        {"a closed port, with a time-out", closed.port, 2, 2.0},
        {"a host that never answers", silent.port, 2, 3.5},
        {"a server that never speaks", mute.port, 2, 3.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Odbc odbc;
        // ODBC passes integer attributes in the pointer argument itself, hence the cast through
        // uintptr_t.
        SQLSetConnectAttr(odbc.dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(uintptr_t(c.login_timeout)),
                          0);
        auto start = std::chrono::steady_clock::now();
        std::string database = "127.0.0.1/" + std::to_string(c.port) + ":" + path;
        EXPECT_EQ(odbc.connect(connection_string(database, server->password())), SQL_ERROR);
        double took = seconds_since(start);
        auto [state, message] = first_record(SQL_HANDLE_DBC, odbc.dbc);
        EXPECT_EQ(state, "08001") << message;
        EXPECT_LE(took, c.at_most) << message;
        // The connection error must not echo the password from the connection string.
        EXPECT_EQ(message.find(server->password()), std::string::npos);
    }
}

} // namespace
