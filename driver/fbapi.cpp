// SPDX-License-Identifier: MIT
/*
** Firebird's object interface behind the fbapi classes. A statement keeps
** its columns in one message buffer laid out by the output metadata; the
** parameters keep the type and data the driver set for each, and every
** execution builds the input message from them, so any type the server can
** convert from is accepted (the server coerces it to the described type).
** A failure keeps the status's codes, and its SQLSTATE comes from one table
** of them.
*/
#include "fbapi.h"
#include "firebird_lock.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <cstring>

namespace fbapi {

namespace {

using Firebird::IStatus;

// The master interface is fetched once, on the first call, and kept in a function-local static.
// Every owned Status and the dispatcher used by attach come from it.
Firebird::IMaster *master()
{
    static Firebird::IMaster *const instance = Firebird::fb_get_master_interface();
    return instance;
}

// The status of one call: a client status object, disposed of at the end,
// or one kept for many calls (cleared here, disposed of by its keeper).
class Status {
public:
    // An owned status is made fresh for one sequence of calls, and the destructor disposes of it.
    Status() : raw_(master()->getStatus()), wrapper_(raw_), owned_(true) {}
    // A kept status may hold the codes of an earlier call. init() clears them, so failed() reports
    // only the calls made through this wrapper.
    explicit Status(IStatus *kept) : raw_(kept), wrapper_(raw_), owned_(false) { raw_->init(); }
    ~Status()
    {
        if (owned_) raw_->dispose();
    }
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
    Firebird::CheckStatusWrapper *get() { return &wrapper_; }
    // Only the error bit counts here. A status that carries warnings alone is still treated as
    // success.
    bool failed() const { return (raw_->getState() & IStatus::STATE_ERRORS) != 0; }
    const ISC_STATUS *errors() const { return raw_->getErrors(); }

private:
    IStatus *raw_;
    // The wrapper is built from raw_ in the constructor's initializer list. That works only
    // because raw_ is declared before wrapper_, and members are initialized in declaration order.
    Firebird::CheckStatusWrapper wrapper_;
    bool owned_;
};

// Collects the codes, SQL code and messages of a failed call.
void capture(const ISC_STATUS *status, Error &error)
{
    error.codes.clear();
    // The status vector is a run of type/value pairs ended by isc_arg_end. Only isc_arg_gds values
    // are error codes. isc_arg_cstring takes two value slots (a length and a pointer), so the walk
    // skips two. Example: {isc_arg_gds, X, isc_arg_string, ptr, isc_arg_end} yields codes {X}.
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        ISC_STATUS type = *p++;
        if (type == isc_arg_gds) error.codes.push_back(*p);
        p += (type == isc_arg_cstring) ? 2 : 1;
    }
    error.sqlcode = static_cast<int>(isc_sqlcode(status));
    fb_sqlstate(error.server_state, status);
    error.message.clear();
    char piece[1024];
    const ISC_STATUS *cursor = status;
    // fb_interpret formats one message per call and moves cursor past it, returning 0 when none
    // remain. The messages are joined with "; ".
    while (fb_interpret(piece, sizeof piece, &cursor) > 0) {
        if (!error.message.empty()) error.message += "; ";
        error.message += piece;
    }
    // Firebird's lines say "Permission denied" and a directory; say what to do.
    char directory[256];
    // The piece buffer is reused here to receive the advice text, which goes in front of the
    // server's messages.
    error.lock_directory_refused = fbsetup_lock_directory_refused(status, directory, sizeof directory);
    if (error.lock_directory_refused) {
        fbsetup_lock_advice(directory, piece, sizeof piece);
        // The parentheses build a std::string first. Without them the expression would try to add
        // a char array to a string literal.
        error.message = piece + ("; " + error.message);
    }
}

// Callers make several interface calls through one Status and check it once. On success the Error
// is left untouched.
bool ok(Status &status, Error &error)
{
    if (!status.failed()) return true;
    capture(status.errors(), error);
    return false;
}

Kind kind_of(int sqltype)
{
    // The low bit of a Firebird SQL type marks a nullable column. Clearing it lets SQL_LONG+1 map
    // the same as SQL_LONG.
    switch (sqltype & ~1) {
    case SQL_SHORT: return Kind::smallint;
    case SQL_LONG: return Kind::integer;
    case SQL_INT64: return Kind::bigint;
    case SQL_FLOAT: return Kind::float32;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return Kind::float64;
    case SQL_TYPE_DATE: return Kind::date;
    case SQL_TYPE_TIME: return Kind::time;
    case SQL_TIMESTAMP: return Kind::timestamp;
    case SQL_TEXT: return Kind::text;
    case SQL_VARYING: return Kind::varying;
    case SQL_BLOB: return Kind::blob;
    case SQL_BOOLEAN: return Kind::boolean;
    case SQL_NULL: return Kind::null;
    // Types not listed, such as numeric types stored in other ways, are reported as Kind::other.
    default: return Kind::other;
    }
}

// This is the reverse of kind_of for parameters the driver sets. Kind::varying, Kind::other and
// any unlisted kind become SQL_VARYING, and float64 always becomes SQL_DOUBLE.
int sqltype_of(Kind kind)
{
    switch (kind) {
    case Kind::smallint: return SQL_SHORT;
    case Kind::integer: return SQL_LONG;
    case Kind::bigint: return SQL_INT64;
    case Kind::float32: return SQL_FLOAT;
    case Kind::float64: return SQL_DOUBLE;
    case Kind::date: return SQL_TYPE_DATE;
    case Kind::time: return SQL_TYPE_TIME;
    case Kind::timestamp: return SQL_TIMESTAMP;
    case Kind::text: return SQL_TEXT;
    case Kind::blob: return SQL_BLOB;
    case Kind::boolean: return SQL_BOOLEAN;
    case Kind::null: return SQL_NULL;
    default: return SQL_VARYING;
    }
}

// Metadata getters may return a null pointer, and assigning a null pointer to std::string is
// undefined behaviour, so null becomes "".
const char *text_or_empty(const char *text) { return text ? text : ""; }

// Field `i` of `metadata`; false after capturing a failure.
bool describe(Firebird::IMessageMetadata *metadata, unsigned i, Field &f, Error &error)
{
    Status status;
    // The nullable bit is stripped, so f.kind reflects only the base type. Nullability is read
    // separately through isNullable.
    unsigned type = metadata->getType(status.get(), i) & ~1u;
    f.kind = kind_of(int(type));
    f.scale = metadata->getScale(status.get(), i);
    f.subtype = metadata->getSubType(status.get(), i);
    f.length = int(metadata->getLength(status.get(), i));
    unsigned charset = metadata->getCharSet(status.get(), i);
    // Only text kinds keep a character set, and only its low byte is kept. Every other kind
    // reports 0.
    f.charset = (f.kind == Kind::text || f.kind == Kind::varying) ? int(charset & 0xff) : 0;
    f.nullable = metadata->isNullable(status.get(), i);
    f.name = text_or_empty(metadata->getField(status.get(), i));
    f.alias = text_or_empty(metadata->getAlias(status.get(), i));
    f.relation = text_or_empty(metadata->getRelation(status.get(), i));
    // All the getters above share one status, so a failure in any of them is caught by this single
    // check.
    return ok(status, error);
}

} // namespace

// This is a linear search of the isc_arg_gds codes that capture collected.
bool Error::has(intptr_t code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }

bool Error::cancelled() const { return has(isc_cancelled); }

namespace {

// Where ODBC names a state Firebird's own SQLSTATE (fb_sqlstate) does not
// give, the error code decides: the first row whose code the error carries.
// Each row names the state Firebird gives in its place.
struct StateOfCode {
    ISC_STATUS code;
    const char *sqlstate;
};
// Rows are tried in order, and the first code the error carries wins. Example: an error carrying
// both isc_cancelled and isc_io_error maps to "HY008", because the cancel row comes first.
constexpr StateOfCode state_of_code[] = {
    {isc_cancelled, "HY008"},       // operation was cancelled (HY000)
    {isc_read_only_trans, "25006"}, // attempted update during read-only transaction (42000)
    {isc_obj_in_use, "55006"},      // object ... is in use, when a DROP or ALTER commits (HY000)
    {isc_dyn_index_not_found, "42S12"}, // DROP INDEX of a missing index (42000)
    {isc_lock_conflict, "40001"},   // lock conflict on no wait transaction (HY000)
    {isc_update_conflict, "40001"},
    {isc_deadlock, "40001"},
    {isc_login, "28000"},
    {isc_network_error, "08001"}, // unable to complete network request
    {isc_unavailable, "08001"},
    {isc_io_error, "08001"}, // the database file cannot be opened
    {isc_bad_db_format, "08001"},
};

// ALTER TABLE ... ADD of a column that exists fails on the system table's
// unique index (23000): for ODBC the column already exists.
bool adds_existing_column(const Error &error)
{
    // Both conditions must hold: the ALTER TABLE failure code, and either of the two duplicate-key
    // codes.
    return error.has(isc_dsql_alter_table_failed) && (error.has(isc_unique_key_violation) || error.has(isc_no_dup));
}

} // namespace

const char *Error::sqlstate() const
{
    // The order of checks is: lock-directory refusal, then the code table, then the
    // duplicate-column case, then the server's own state. Example: server_state "42000" with no
    // listed code yields "42000". An empty state or "00000" yields "HY000".
    if (lock_directory_refused) return "08001";
    for (const StateOfCode &row : state_of_code)
        if (has(row.code)) return row.sqlstate;
    if (adds_existing_column(*this)) return "42S21";
    return server_state[0] && std::strcmp(server_state, "00000") != 0 ? server_state : "HY000";
}

// Any open work is rolled back before detaching, and errors from both steps are discarded.
Database::~Database()
{
    Error ignored;
    rollback(ignored);
    if (attachment_) detach(ignored);
    // After a successful detach, attachment_ is null. It is still set only when detach failed, and
    // then the object is released here.
    if (attachment_) attachment_->release(); // a failed detach still lets go of the object
}

// The parameter block is built from the options. The dispatcher is released right after the call,
// whatever the outcome, and on failure any returned attachment is released rather than kept.
bool Database::attach(const std::string &path, const AttachOptions &options, Error &error)
{
    std::string dpb = kvdsn::attach_parameters(options);
    Status status;
    Firebird::IProvider *provider = master()->getDispatcher();
    Firebird::IAttachment *attachment = provider->attachDatabase(
        status.get(), path.c_str(), static_cast<unsigned>(dpb.size()), reinterpret_cast<const unsigned char *>(dpb.data()));
    provider->release();
    if (!ok(status, error)) {
        if (attachment) attachment->release();
        return false;
    }
    attachment_ = attachment;
    return true;
}

bool Database::detach(Error &error)
{
    // Detaching without an attachment succeeds, so calling this twice is harmless.
    if (!attachment_) return true;
    Status status;
    attachment_->detach(status.get());
    // On failure attachment_ is kept, so a later detach or the destructor can still deal with it.
    if (!ok(status, error)) return false;
    attachment_ = nullptr; // detach released it
    return true;
}

Transaction::~Transaction()
{
    // A successful rollback frees the transaction object. Only a failed one needs an explicit
    // release.
    if (!handle_) return;
    Status status;
    handle_->rollback(status.get());
    if (status.failed()) handle_->release();
}

bool Database::start(Transaction &t, const TransactionOptions &options, Error &error)
{
    // A transaction that is already running is kept as is, and the new options are ignored.
    if (t.handle_) return true;
    // The transaction block is: version byte, read or write, wait or nowait, then isolation (2
    // concurrency, 3 consistency, anything else read committed with record versions). Example:
    // read_only false, wait true, isolation 1 gives version3, write, wait, read_committed,
    // rec_version, which is five bytes.
    std::string tpb = {char(isc_tpb_version3), char(options.read_only ? isc_tpb_read : isc_tpb_write),
                       char(options.wait ? isc_tpb_wait : isc_tpb_nowait)};
    if (options.isolation == 2)
        tpb += char(isc_tpb_concurrency);
    else if (options.isolation == 3)
        tpb += char(isc_tpb_consistency);
    else
        tpb += {char(isc_tpb_read_committed), char(isc_tpb_rec_version)};
    Status status;
    Firebird::ITransaction *transaction = attachment_->startTransaction(
        status.get(), static_cast<unsigned>(tpb.size()), reinterpret_cast<const unsigned char *>(tpb.data()));
    if (!ok(status, error)) {
        if (transaction) transaction->release();
        return false;
    }
    t.handle_ = transaction;
    return true;
}

bool Database::commit(Transaction &t, bool retaining, Error &error)
{
    if (!t.handle_) return true;
    Status status;
    // Commit-retaining keeps the same handle valid for further work, so handle_ stays set.
    if (retaining) {
        t.handle_->commitRetaining(status.get());
        return ok(status, error);
    }
    t.handle_->commit(status.get());
    if (!ok(status, error)) return false;
    t.handle_ = nullptr; // commit released it
    return true;
}

bool Database::rollback(Transaction &t, Error &error)
{
    if (!t.handle_) return true;
    Status status;
    t.handle_->rollback(status.get());
    bool done = ok(status, error);
    if (!done) t.handle_->release(); // a failed rollback leaves nothing to roll back
    // The handle is cleared whether or not the rollback succeeded.
    t.handle_ = nullptr;
    return done;
}

void Database::cancel()
{
    Status status;
    // Without an attachment this does nothing. Any failure to cancel is discarded with the status.
    if (attachment_) attachment_->cancelOperation(status.get(), fb_cancel_raise);
}

// The blob id arrives as raw bytes and is copied into an ISC_QUAD with memcpy, which avoids
// alignment assumptions. The blob is opened in the database's current transaction.
bool Database::read_blob_pieces(const void *id, void (*sink)(void *, const char *, size_t), void *closure, Error &error)
{
    Status status;
    ISC_QUAD quad;
    std::memcpy(&quad, id, sizeof quad);
    Firebird::IBlob *blob = attachment_->openBlob(status.get(), current_->handle_, &quad, 0, nullptr);
    if (!ok(status, error)) {
        if (blob) blob->release();
        return false;
    }
    char piece[32768];
    bool read = true;
    for (;;) {
        unsigned got = 0;
        // RESULT_SEGMENT means the segment was larger than the buffer and only part of it was
        // returned. It still carries data, so it is passed to the sink like RESULT_OK.
        int rc = blob->getSegment(status.get(), sizeof piece, piece, &got);
        if (rc == IStatus::RESULT_NO_DATA) break;
        if (rc != IStatus::RESULT_OK && rc != IStatus::RESULT_SEGMENT) {
            read = ok(status, error);
            break;
        }
        sink(closure, piece, got);
    }
    // Closing uses its own status so that a read failure already captured is not cleared. A
    // successful close also frees the blob.
    Status close_status;
    blob->close(close_status.get());
    if (close_status.failed()) {
        blob->release();
        // When the read already failed, the && stops before ok(), so the read's error is the one
        // reported and the close failure is not captured.
        return read && ok(close_status, error);
    }
    return read;
}

// The buffer is served to write_blob_pieces through a callback, which copies up to room bytes per
// call and returns 0 once all are done. Example: 70000 bytes with room 32768 yields 32768, 32768,
// 4464, then 0.
bool Database::write_blob(const char *data, size_t length, void *id, Error &error)
{
    struct Memory {
        const char *data;
        size_t length, done;
    } memory{data, length, 0};
    return write_blob_pieces(
        [](void *closure, char *out, size_t room) -> long {
            auto *m = static_cast<Memory *>(closure);
            size_t n = std::min(room, m->length - m->done);
            std::memcpy(out, m->data + m->done, n);
            m->done += n;
            return long(n);
        },
        &memory, id, error);
}

// The source returns a byte count: more than 0 means data to write, 0 means the end, and a
// negative value means it failed. The new blob's id is written to id only after a successful
// close.
bool Database::write_blob_pieces(long (*source)(void *, char *, size_t), void *closure, void *id, Error &error)
{
    Status status;
    ISC_QUAD quad = {};
    Firebird::IBlob *blob = attachment_->createBlob(status.get(), current_->handle_, &quad, 0, nullptr);
    if (!ok(status, error)) {
        if (blob) blob->release();
        return false;
    }
    char piece[32768];
    for (;;) {
        long got = source(closure, piece, sizeof piece);
        if (got > 0) blob->putSegment(status.get(), static_cast<unsigned>(got), piece);
        // A negative count short-circuits past ok(), so only the message is set, over whatever the
        // Error held. Either failure cancels the blob, and the blob is released only if the cancel
        // itself fails.
        if (got < 0 || !ok(status, error)) {
            if (got < 0) error.message = "Long data could not be read from its temporary file";
            Status ignored;
            blob->cancel(ignored.get());
            if (ignored.failed()) blob->release();
            return false;
        }
        if (got == 0) break;
    }
    blob->close(status.get());
    if (!ok(status, error)) {
        blob->release();
        return false;
    }
    std::memcpy(id, &quad, sizeof quad);
    return true;
}

Statement::~Statement()
{
    // The fetch status is kept across fetches, so it is disposed of here rather than by a Status.
    release();
    if (fetch_status_) fetch_status_->dispose();
}

// The cursor is closed before the statement is freed. A failed close or free falls back to
// release(), so the object is dropped either way. columns_ and out_buffer_ are left for prepare to
// clear or resize.
void Statement::release()
{
    Status status;
    if (cursor_) {
        cursor_->close(status.get());
        if (status.failed()) cursor_->release();
        cursor_ = nullptr;
    }
    if (out_metadata_) out_metadata_->release();
    if (in_metadata_) in_metadata_->release();
    out_metadata_ = in_metadata_ = nullptr;
    if (statement_) {
        Status free_status;
        statement_->free(free_status.get());
        if (free_status.failed()) statement_->release();
        statement_ = nullptr;
    }
    singleton_ = false;
}

bool Statement::prepare(const std::string &sql, int dialect, Error &error)
{
    // Any previous statement, cursor and metadata are dropped first, so the statement can be
    // reprepared.
    release();
    columns_.clear();
    parameters_.clear();
    inputs_.clear();
    Status status;
    statement_ = db_.attachment_->prepare(status.get(), db_.current_->handle_, static_cast<unsigned>(sql.size()), sql.data(),
                                          static_cast<unsigned>(dialect), Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    if (!ok(status, error)) {
        if (statement_) statement_->release();
        statement_ = nullptr;
        return false;
    }
    type_ = Type(statement_->getType(status.get()));
    opens_cursor_ = (statement_->getFlags(status.get()) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
    out_metadata_ = statement_->getOutputMetadata(status.get());
    // This uses the comma operator: release() runs and then false is returned. Any statement
    // prepared so far is freed on every failure path.
    if (!ok(status, error)) return release(), false;
    in_metadata_ = statement_->getInputMetadata(status.get());
    if (!ok(status, error)) return release(), false;

    unsigned count = out_metadata_->getCount(status.get());
    // Each column's data and null_flag point into out_buffer_, and cursor fetches and singleton
    // executes write rows into it using out_metadata_'s layout.
    out_buffer_.assign(out_metadata_->getMessageLength(status.get()) + 8, 0);
    if (!ok(status, error)) return release(), false;
    for (unsigned i = 0; i < count; ++i) {
        Field f;
        if (!describe(out_metadata_, i, f, error)) return release(), false;
        f.data = out_buffer_.data() + out_metadata_->getOffset(status.get(), i);
        f.null_flag = reinterpret_cast<short *>(out_buffer_.data() + out_metadata_->getNullOffset(status.get(), i));
        if (!ok(status, error)) return release(), false;
        columns_.push_back(std::move(f));
    }

    count = in_metadata_->getCount(status.get());
    if (!ok(status, error)) return release(), false;
    for (unsigned i = 0; i < count; ++i) {
        Field f;
        if (!describe(in_metadata_, i, f, error)) return release(), false;
        Input input;
        // The described type, length and charset are the defaults. set_parameter replaces them
        // with what the driver supplies.
        input.type = in_metadata_->getType(status.get(), i) & ~1u;
        input.length = in_metadata_->getLength(status.get(), i);
        input.scale = f.scale;
        input.subtype = f.subtype;
        input.charset = in_metadata_->getCharSet(status.get(), i);
        if (!ok(status, error)) return release(), false;
        // A VARYING slot gets two extra bytes for its length prefix.
        input.data.assign(input.length + (input.type == SQL_VARYING ? 2 : 0), 0);
        inputs_.push_back(std::move(input));
        parameters_.push_back(std::move(f));
    }
    return true;
}

void Statement::set_parameter(size_t index, Kind kind, const void *data, size_t bytes, int scale, int charset)
{
    // index must be below the parameter count from prepare. Null data only marks the slot null and
    // leaves its previous type and bytes as they were.
    Input &input = inputs_[index];
    if (!data) {
        input.null = true;
        return;
    }
    input.null = false;
    bool text = kind == Kind::varying || kind == Kind::text;
    input.type = static_cast<unsigned>(sqltype_of(kind));
    input.length = static_cast<unsigned>(bytes);
    // Scale applies only to non-text kinds and a character set only to text kinds. The other field
    // is zeroed.
    input.scale = text ? 0 : scale;
    input.subtype = 0;
    input.charset = text ? static_cast<unsigned>(charset) : 0;
    // A VARYING value is a native 16-bit count followed by the bytes, while input.length stays the
    // byte count. Example: "hello" gives length 5 and 7 data bytes.
    if (kind == Kind::varying) {
        auto n = static_cast<ISC_USHORT>(bytes);
        input.data.resize(bytes + 2);
        std::memcpy(input.data.data(), &n, 2);
        std::memcpy(input.data.data() + 2, data, bytes);
    } else {
        input.data.assign(static_cast<const char *>(data), static_cast<const char *>(data) + bytes);
    }
}

// The input message of the parameters as set: metadata of their types
// (owned by the caller) and the data in in_buffer_.
bool Statement::input_message(Firebird::IMessageMetadata *&metadata, Error &error)
{
    // With no parameters the metadata stays null, and execute then passes null message and data.
    metadata = nullptr;
    if (inputs_.empty()) return true;
    Status status;
    // The builder starts from the described input metadata, and each slot is retyped to the type
    // that was set, so the server coerces it to the described type.
    Firebird::IMetadataBuilder *builder = in_metadata_->getBuilder(status.get());
    if (!ok(status, error)) return false;
    for (unsigned i = 0; i < inputs_.size(); ++i) {
        const Input &input = inputs_[i];
        builder->setType(status.get(), i, input.type);
        builder->setLength(status.get(), i, input.length);
        builder->setScale(status.get(), i, input.scale);
        builder->setSubType(status.get(), i, input.subtype);
        builder->setCharSet(status.get(), i, input.charset);
    }
    // Metadata is built only if every setter succeeded. The builder is released in both cases.
    if (ok(status, error)) metadata = builder->getMetadata(status.get());
    builder->release();
    if (!ok(status, error)) {
        if (metadata) metadata->release();
        metadata = nullptr;
        return false;
    }
    // in_buffer_ is rebuilt on every execute, laid out by the new metadata. A null flag of -1
    // marks NULL.
    in_buffer_.assign(metadata->getMessageLength(status.get()) + 8, 0);
    for (unsigned i = 0; i < inputs_.size(); ++i) {
        const Input &input = inputs_[i];
        char *field = in_buffer_.data() + metadata->getOffset(status.get(), i);
        short null = input.null ? -1 : 0;
        std::memcpy(in_buffer_.data() + metadata->getNullOffset(status.get(), i), &null, sizeof null);
        // Each slot's data size matches the length given to the builder, plus 2 for VARYING, so
        // the copy fills exactly that field.
        if (!input.null) std::memcpy(field, input.data.data(), input.data.size());
    }
    if (ok(status, error)) return true;
    metadata->release();
    metadata = nullptr;
    return false;
}

bool Statement::execute(Error &error)
{
    // Any open cursor or pending singleton row is discarded before running again.
    if (!close_cursor(error)) return false;
    Firebird::IMessageMetadata *in = nullptr;
    if (!input_message(in, error)) return false;
    Status status;
    void *in_data = in ? in_buffer_.data() : nullptr;
    if (opens_cursor_) {
        // The cursor is given out_metadata_, so fetchNext writes rows in the layout that columns_
        // points into.
        cursor_ = statement_->openCursor(status.get(), db_.current_->handle_, in, in_data, out_metadata_, 0);
        // The built input metadata is released right after the call in both branches.
        if (in) in->release();
        if (!ok(status, error)) {
            if (cursor_) cursor_->release();
            cursor_ = nullptr;
            return false;
        }
        at_end_ = false;
        return true;
    }
    // A statement with results but no cursor (a procedure, RETURNING) gives one row.
    bool row = !columns_.empty();
    Firebird::ITransaction *after = statement_->execute(status.get(), db_.current_->handle_, in, in_data,
                                                        row ? out_metadata_ : nullptr, row ? out_buffer_.data() : nullptr);
    if (in) in->release();
    if (!ok(status, error)) return false;
    db_.current_->handle_ = after; // COMMIT or ROLLBACK as a statement ends the transaction
    // The single row is already in out_buffer_. The flag makes the next fetch report it without
    // calling the server.
    singleton_ = row;
    return true;
}

// Returns 0 for a row, 100 for no more rows and -1 for an error. After a singleton execute, the
// first fetch gives 0 and the second gives 100, because cursor_ is null.
int Statement::fetch(Error &error)
{
    if (singleton_) {
        singleton_ = false;
        return 0;
    }
    if (!cursor_ || at_end_) return 100;
    // One status object is created once and reused for every fetch through a kept Status. The
    // destructor disposes of it.
    if (!fetch_status_) fetch_status_ = master()->getStatus();
    Status status(fetch_status_);
    int rc = cursor_->fetchNext(status.get(), out_buffer_.data());
    if (rc == IStatus::RESULT_NO_DATA) {
        at_end_ = true;
        return 100;
    }
    return ok(status, error) ? 0 : -1;
}

bool Statement::close_cursor(Error &error)
{
    // Clearing the flag drops a singleton row that has not been fetched yet.
    singleton_ = false;
    if (!cursor_) return true;
    Status status;
    cursor_->close(status.get());
    bool closed = ok(status, error);
    if (!closed) cursor_->release();
    cursor_ = nullptr;
    return closed;
}

bool Statement::name_cursor(const char *name, Error &error)
{
    Status status;
    statement_->setCursorName(status.get(), name);
    return ok(status, error);
}

long Statement::affected_rows()
{
    // Other statement types report -1. The info reply starts with isc_info_sql_records and a
    // two-byte length, so the counts begin at byte 3.
    if (type_ != insert && type_ != update && type_ != erase && type_ != procedure) return -1;
    static const unsigned char item[] = {isc_info_sql_records};
    char info[64] = {};
    Status status;
    statement_->getInfo(status.get(), sizeof item, item, sizeof info, reinterpret_cast<unsigned char *>(info));
    if (status.failed() || info[0] != isc_info_sql_records) return -1;
    long count = 0;
    // Each entry is a code, a two-byte little-endian length and a value of that length. The
    // insert, update and delete counts are summed, and other entries, such as the select count,
    // are skipped. Example: an UPDATE touching 3 rows gives 3.
    for (const char *p = info + 3; p < info + sizeof info - 3 && *p != isc_info_end;) {
        char code = *p;
        auto len = static_cast<short>(isc_vax_integer(p + 1, 2));
        // The walk stops on a negative length or an entry running past the 64-byte buffer.
        if (len < 0 || p + 3 + len > info + sizeof info) break;
        long value = isc_vax_integer(p + 3, len);
        if (code == isc_info_req_insert_count || code == isc_info_req_update_count || code == isc_info_req_delete_count)
            count += value;
        p += 3 + len;
    }
    return count;
}

} // namespace fbapi
