/* SPDX-License-Identifier: MIT */
/*
** The driver's window on Firebird: attachments, transactions, DSQL
** statements and blobs through the client library's object interface
** (IMaster, IStatus, IAttachment, ...). It is kept
** apart from the ODBC code because <ibase.h> and <sqlext.h> define the same
** names (SQL_FLOAT, SQL_DATE, ...) with different values; nothing here
** includes an ODBC header, and nothing of the ODBC side includes <ibase.h>.
*/
#ifndef KVFB_FBAPI_H
#define KVFB_FBAPI_H

#include "dsn_settings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
class IStatus;
} // namespace Firebird

namespace fbapi {

// A failed call: the client's status codes (gds numbers, in order), its SQL
// code and its messages joined into one text. The client's status holds the
// whole chain, however long (the old 20-word vector cut long ones).
struct Error {
    std::vector<intptr_t> codes;
    int sqlcode = 0;
    char server_state[6] = ""; // the client's SQLSTATE for the status (fb_sqlstate)
    std::string message;
    bool lock_directory_refused = false; // the embedded engine's lock directory is another user's
    bool has(intptr_t code) const;
    bool cancelled() const; // the request was cancelled (time-out or SQLCancel)
    // The ODBC SQLSTATE: the client's, where ODBC names no other; "HY000" for none.
    const char *sqlstate() const;
};

// The column and parameter types as the driver needs them.
enum class Kind {
    smallint,
    integer,
    bigint,
    float32,
    float64,
    date,
    time,
    timestamp,
    text,
    varying,
    blob,
    boolean,
    null,
    other
};

// Days since 1858-11-17 (Firebird's day 0) and ten-thousandths of a second.
struct Timestamp {
    int32_t date;
    uint32_t time;
};

// One described column or parameter, with its data in the statement's buffer.
struct Field {
    Kind kind = Kind::other;
    int scale = 0;   // 0 or negative: the number is data x 10^scale
    int subtype = 0; // blob subtype (1 text); numeric 1, decimal 2
    int length = 0;  // bytes of the data area (text: the declared bytes)
    int charset = 0; // character set id of text (1 OCTETS)
    bool nullable = false;
    std::string name, alias, relation;
    char *data = nullptr;
    short *null_flag = nullptr;
    bool is_null() const { return null_flag && *null_flag < 0; }
};

// What an attach sends: the same parameters as the setup module's test.
using AttachOptions = kvdsn::AttachParameters;

struct TransactionOptions {
    int isolation = 1; // 1 read committed, 2 snapshot, 3 snapshot table stability
    bool read_only = false;
    bool wait = true;
};

// One Firebird transaction; rolled back when it is destroyed still open.
class Transaction {
public:
    Transaction() = default;
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    bool active() const { return handle_ != nullptr; }

private:
    friend class Database;
    friend class Statement;
    Firebird::ITransaction *handle_ = nullptr;
};

class Database {
public:
    ~Database();
    bool attach(const std::string &path, const AttachOptions &options, Error &error);
    bool detach(Error &error);
    bool attached() const { return attachment_ != nullptr; }
    // Transactions of this attachment: start is a no-op when `t` runs,
    // commit and rollback are no-ops when it does not. A hard commit or a
    // rollback ends it, even when the rollback fails.
    bool start(Transaction &t, const TransactionOptions &options, Error &error);
    bool commit(Transaction &t, bool retaining, Error &error);
    bool rollback(Transaction &t, Error &error);
    // The same for the attachment's own transaction (manual-commit mode).
    bool start(const TransactionOptions &options, Error &error) { return start(own_, options, error); }
    bool commit(bool retaining, Error &error) { return commit(own_, retaining, error); }
    bool rollback(Error &error) { return rollback(own_, error); }
    bool in_transaction() const { return own_.active(); }
    Transaction &own_transaction() { return own_; }
    // The transaction that prepares, executions and blob calls use from now
    // on; null selects the attachment's own.
    void use(Transaction *t) { current_ = t ? t : &own_; }
    // Raises a cancel on the running request; callable from another thread.
    void cancel();
    // Reads blob `id` (8 bytes) calling sink(piece, bytes) for each segment.
    template <typename Sink> bool read_blob(const void *id, Sink sink, Error &error);
    // Creates a blob holding `data` and writes its id (8 bytes) to `id`.
    bool write_blob(const char *data, size_t length, void *id, Error &error);
    // The same from `source`, called for each piece until it returns 0 (-1: a read error).
    bool write_blob_pieces(long (*source)(void *closure, char *out, size_t room), void *closure, void *id,
                           Error &error);
    // The server's version texts ("LI-V3.0.11.33637 Firebird 3.0"), blank
    // separated; empty when it cannot tell (fbinfo.cpp).
    std::string version_texts();

private:
    friend class Statement;
    bool read_blob_pieces(const void *id, void (*sink)(void *, const char *, size_t), void *closure, Error &error);
    Firebird::IAttachment *attachment_ = nullptr;
    Transaction own_;
    Transaction *current_ = &own_;
};

class Statement {
public:
    enum Type {
        unknown = 0,
        select = 1,
        insert = 2,
        update = 3,
        erase = 4,
        ddl = 5,
        procedure = 8,
        select_for_update = 12
    };

    explicit Statement(Database &database) : db_(database) {}
    ~Statement();
    // Prepares `sql` (all of its bytes) in the database's transaction and
    // describes its columns and parameters. Releases what a previous
    // prepare held.
    bool prepare(const std::string &sql, int dialect, Error &error);
    // Executes with the parameters set; a select opens its cursor, a
    // statement with one row of results (a procedure, RETURNING) keeps it
    // for the first fetch.
    bool execute(Error &error);
    // 0 a row, 100 the end (again at every call after it), -1 an error.
    int fetch(Error &error);
    bool close_cursor(Error &error);
    // Names the open cursor, for WHERE CURRENT OF in other statements.
    bool name_cursor(const char *name, Error &error);
    long affected_rows(); // rows of the last insert, update or delete; -1 otherwise
    Type type() const { return type_; }
    bool has_cursor() const { return cursor_ != nullptr; }
    std::vector<Field> &columns() { return columns_; }
    std::vector<Field> &parameters() { return parameters_; }
    // Sets parameter `index` to `bytes` of data of `kind`: `scale` for exact
    // numbers, `charset` for text (127 the connection's, 1 OCTETS). A null
    // `data` sets it to NULL in its described type.
    void set_parameter(size_t index, Kind kind, const void *data, size_t bytes, int scale = 0, int charset = 127);

private:
    // A parameter as the driver set it: its type for the server and its data.
    struct Input {
        unsigned type = 0; // the client's SQL_* code, without the nullable bit
        unsigned length = 0;
        int scale = 0;
        int subtype = 0;
        unsigned charset = 0;
        bool null = true;
        std::vector<char> data; // varying: the 2-byte length, then the bytes
    };
    void release();
    bool input_message(Firebird::IMessageMetadata *&metadata, Error &error);
    Database &db_;
    Firebird::IStatement *statement_ = nullptr;
    Firebird::IResultSet *cursor_ = nullptr;
    Firebird::IStatus *fetch_status_ = nullptr; // kept for every fetch: a status a row costs an allocation
    Firebird::IMessageMetadata *out_metadata_ = nullptr, *in_metadata_ = nullptr;
    Type type_ = unknown;
    bool opens_cursor_ = false;
    bool singleton_ = false; // an executed statement's one row, not yet fetched
    bool at_end_ = false;    // the cursor gave its last row
    std::vector<char> out_buffer_, in_buffer_;
    std::vector<Input> inputs_;
    std::vector<Field> columns_, parameters_;
};

template <typename Sink> bool Database::read_blob(const void *id, Sink sink, Error &error)
{
    return read_blob_pieces(
        id, [](void *closure, const char *piece, size_t bytes) { (*static_cast<Sink *>(closure))(piece, bytes); },
        &sink, error);
}

} // namespace fbapi

#endif
