// SPDX-License-Identifier: MIT
// Every public entry point that allocates, run with its n-th system
// allocation failing for n = 1, 2, ... until it succeeds with none failed.
// Each failed call must give its documented failure result, leak nothing
// (the live-block count and the handle's blocks are as before) and leave
// what it was given unchanged; in the end the call succeeds.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "internal.h"

namespace fs = std::filesystem;

namespace {

// What the calls work on: a handle with an error header, a statement and its
// connection, a profile file, and slots for what a case prepares.
struct World {
    // Each attempt in both tests builds a fresh World, so whatever a failed call leaves behind
    // cannot reach the next attempt. The statement and its connection both allocate from `mem`,
    // and `other` is a second root handle that receives the copies made by duplicate_value and
    // clone_long_buffer.
    World()
    {
        mem = kv_mem_alloc_handle(nullptr);
        other = kv_mem_alloc_handle(nullptr);
        // The statement's error header is `header`, so PostError and PostDalError on the statement
        // both show up in header->record_count. The connection gets a separate header of its own.
        header = CreateErrorHeader(mem, nullptr);
        connection.kind = KV_KIND_CONNECTION;
        connection.mem = mem;
        connection.error_header = CreateErrorHeader(mem, nullptr);
        // The connection reads and rewinds long data through the long-buffer functions.
        connection.read_long_data = extract_from_long_buffer;
        connection.rewind_long_data = rewind_long_buffer;
        stmt.kind = KV_KIND_STATEMENT;
        stmt.connection = &connection;
        stmt.error_header = header;
        // The evaluation context works for this statement and allocates from `mem`; run_function
        // passes it to execute_function.
        context.stmt = &stmt;
        context.mem = mem;
        init_con_str(&list);
        // mkdtemp fills in the XXXXXX of the array in place, and the result is copied into
        // `directory` before `pattern` goes out of scope.
        char pattern[] = "/tmp/kvalloc.XXXXXX";
        directory = mkdtemp(pattern);
        profile = directory + "/odbc.ini";
        // The {default} blob_path names the temporary directory, which the get_default case
        // compares against. The get_profile_string case expects the [MyDSN] Database value "/old",
        // and set_profile_string rewrites that value to "/new".
        std::ofstream(profile) << "{default}\nblob_path = " << directory << "\n[MyDSN]\nDatabase = /old\n";
        // The registry is opened and pointed at the profile here, before any failure window, so
        // only the calls under test meet an injected failure.
        registry = open_registry();
        set_config(registry, profile.c_str());
    }
    ~World()
    {
        // The table's items are flushed before the table is disposed. The registry is closed
        // before the handles are released, and the directory is removed last so that any file a
        // case made there goes with it.
        kv_flush_hash_table(table, nullptr, 0);
        kv_dispose_hash_table(table);
        close_registry(registry);
        kv_mem_release_handle(other);
        kv_mem_release_handle(mem);
        fs::remove_all(directory);
    }
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    MemHandle *mem;
    MemHandle *other;
    ErrorHeader *header;
    DriverConnection connection{};
    DriverStatement stmt{};
    EvalContext context{};
    AttributeList list;
    std::string directory, profile;
    Registry *registry;
    // These are slots that `prepare` fills and that `call` and `observe` then read. They start
    // empty in every World.
    HashTable *table = nullptr;
    Value *value = nullptr;
    LongBuffer *buffer = nullptr;
    void *result = nullptr;
};

// The pairs of a connection-string list as text.
std::string pairs_text(AttributeList *list)
{
    // The text is "key=value;" for each pair in list order; for example, "DSN=a;UID=b" parses to
    // "DSN=a;UID=b;". An empty list gives "" without walking the pairs.
    std::string text;
    if (list->count == 0)
        return text;
    for (ListItem *item = ListFirst(list->pairs); item; item = ListNext(item)) {
        auto *pair = static_cast<AttributePair *>(ListData(item));
        text += std::string(pair->key) + "=" + pair->value + ";";
    }
    return text;
}

std::string read_file(const std::string &path)
{
    // The whole file is read as bytes. A file that could not be opened reads as "", so a trace log
    // that was never written compares as empty.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Value *string_value(MemHandle *mem, const std::string &text)
{
    // The extra byte holds the terminator, while `length` leaves it out; 300 'x' characters take
    // 301 bytes and get length 300. It is called only outside the failure window, so its result is
    // not checked.
    Value *v = NewValue(mem, static_cast<uint32_t>(text.size() + 1));
    v->type = VT_STRING;
    std::memcpy(v->data.s, text.c_str(), text.size() + 1);
    v->length = static_cast<int32_t>(text.size());
    return v;
}

// _log_message takes a va_list, so this wrapper turns the variadic arguments into one and passes a
// fixed source name and line.
int trace(Registry *registry, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int rc = _log_message("alloc.c", 1, 0, registry, format, arguments);
    va_end(arguments);
    return rc;
}

// One public call under test. `observe` runs once before the call and once after a failure, and
// the two strings must match unless keeps_partial_work is set.
struct EntryPoint {
    const char *name;
    std::function<void(World &)> prepare;  // outside the failure window
    std::function<bool(World &)> call;     // true when the call reports success
    std::function<std::string(World &)> observe; // what a failed call leaves as it was
    // A failure keeps the work done so far, as the call documents; `call`
    // checks what a failure may leave.
    bool keeps_partial_work = false;
};

// For calls whose inputs are not observed; it always gives "", so the before-and-after comparison
// always holds.
std::string nothing(World &) { return ""; }

// Builds a DAY TO SECOND qualifier from nodes on `mem`. The MakeInterval case builds it in
// `prepare`, so these allocations stay outside the counted window.
NodeIntervalQualifier *day_to_second(MemHandle *mem)
{
    auto *q = static_cast<NodeIntervalQualifier *>(newNode(sizeof(NodeIntervalQualifier), NODE_INTERVAL_QUALIFIER, mem));
    q->start = static_cast<NodeIntervalField *>(newNode(sizeof(NodeIntervalField), NODE_INTERVAL_FIELD, mem));
    q->start->field = KV_FIELD_DAY;
    q->end = static_cast<NodeIntervalField *>(newNode(sizeof(NodeIntervalField), NODE_INTERVAL_FIELD, mem));
    q->end->field = KV_FIELD_SECOND_END;
    return q;
}

// A literal constructor: success is a value, failure NULL.
EntryPoint literal(const char *name, std::function<Value *(World &)> make)
{
    // Nothing is prepared and nothing is observed; only the NULL-or-not result is judged.
    return {name, [](World &) {}, [make](World &w) { return make(w) != nullptr; }, nothing};
}

std::vector<EntryPoint> entry_points()
{
    // Every lambda that needs the text captures it by value, so it lives on after entry_points
    // returns.
    const std::string long_text(300, 'x');
    // Each entry lists its name, its preparation, its call returning true on success, its observer
    // and, optionally, keeps_partial_work.
    return {
        {"kv_mem_alloc_handle", [](World &) {}, [](World &w) { return kv_mem_alloc_handle(w.mem) != nullptr; }, nothing},
        {"kv_mem_alloc", [](World &) {}, [](World &w) { return kv_mem_alloc(w.mem, 100) != nullptr; }, nothing},
        {"kv_mem_alloc_ex", [](World &) {},
         [](World &w) { return kv_mem_alloc_ex(w.mem, 100, [](void *) {}) != nullptr; }, nothing},
        {"kv_mem_alloc_node", [](World &) {}, [](World &w) { return kv_mem_alloc_node(w.mem, 160, 7) != nullptr; },
         nothing},
        {"newNode", [](World &) {},
         [](World &w) { return newNode(sizeof(NodeExpression), NODE_EXPRESSION, w.mem) != nullptr; }, nothing},
        {"string_duplicate", [](World &) {}, [](World &w) { return string_duplicate("text", w.mem) != nullptr; },
         nothing},
        {"CreateErrorHeader", [](World &) {}, [](World &w) { return CreateErrorHeader(w.mem, nullptr) != nullptr; },
         nothing},
        // A record whose message could not be copied is posted all the same
        // (the message reads as ""), so success is a record more.
        {"PostError", [](World &) {},
         [](World &w) {
             // Success is exactly one more record. The observer reports record_count, so a post
             // that fails must leave the count as it was.
             int before = w.header->record_count;
             PostError(w.header, 2, 0, nullptr, 7, 0, "ISO 9075", "HY000", "General error: %s", "detail");
             return w.header->record_count == before + 1;
         },
         [](World &w) { return std::to_string(w.header->record_count); }},
        {"PostDalError", [](World &) {},
         [](World &w) {
             int before = w.header->record_count;
             // The statement's diagnostics go to `header`, so the same count check applies here.
             PostDalError(&w.stmt, "Kestrova", 1, "08001", "unable to connect");
             return w.header->record_count == before + 1;
         },
         [](World &w) { return std::to_string(w.header->record_count); }},
        {"NewValue (record only)", [](World &) {}, [](World &w) { return NewValue(w.mem, 0) != nullptr; }, nothing},
        {"NewValue (inline data)", [](World &) {}, [](World &w) { return NewValue(w.mem, 50) != nullptr; }, nothing},
        {"NewValue (long data)", [](World &) {}, [](World &w) { return NewValue(w.mem, 500) != nullptr; }, nothing},
        {"kv_c_to_value (long text)", [](World &) {},
         [long_text](World &w) {
             KvCParameter p{};
             p.c_type = SQL_C_CHAR;
             p.sql_type = SQL_VARCHAR;
             p.data = long_text.c_str();
             p.length = SQL_NTS;
             Value *v = nullptr;
             const char *state = nullptr;
             // On SQL_ERROR the value must still be null and the state must be HY001. Success also
             // requires the full 300 characters.
             int rc = kv_c_to_value(w.mem, &p, &v, &state);
             if (rc == SQL_ERROR) {
                 EXPECT_TRUE(v == nullptr && std::strcmp(state, "HY001") == 0);
             }
             return rc == SQL_SUCCESS && v && v->length == 300;
         },
         nothing},
        {"kv_c_to_value (date)", [](World &) {},
         [](World &w) {
             // February 29th of a leap year. No state pointer is passed, so only the return code
             // and the value's type are judged.
             SQL_DATE_STRUCT d{2024, 2, 29};
             KvCParameter p{};
             p.c_type = SQL_C_TYPE_DATE;
             p.sql_type = SQL_TYPE_DATE;
             p.data = &d;
             Value *v = nullptr;
             return kv_c_to_value(w.mem, &p, &v, nullptr) == SQL_SUCCESS && v && v->type == VT_DATE;
         },
         nothing},
        {"kv_c_to_value (interval text)", [](World &) {},
         [](World &w) {
             KvCParameter p{};
             p.c_type = SQL_C_CHAR;
             p.sql_type = SQL_INTERVAL_DAY_TO_SECOND;
             // Text bound to a DAY TO SECOND parameter; success requires an interval value of the
             // day-second kind.
             p.data = "3 04:05:06.5";
             p.length = SQL_NTS;
             Value *v = nullptr;
             const char *state = nullptr;
             int rc = kv_c_to_value(w.mem, &p, &v, &state);
             if (rc == SQL_ERROR) {
                 EXPECT_TRUE(v == nullptr && std::strcmp(state, "HY001") == 0);
             }
             return rc == SQL_SUCCESS && v && v->type == VT_INTERVAL_DS;
         },
         nothing},
        {"duplicate_value", [long_text](World &w) { w.value = string_value(w.mem, long_text); },
         [](World &w) { return duplicate_value(w.other, w.value) != nullptr; },
         [](World &w) { return std::string(w.value->data.s) + std::to_string(w.value->ref_count); }},
        {"duplicate_value_ex", [long_text](World &w) { w.value = string_value(w.mem, long_text); },
         [](World &w) { return duplicate_value_ex(w.other, w.value) != nullptr; },
         [](World &w) { return std::string(w.value->data.s) + std::to_string(w.value->ref_count); }},
        literal("MakeLiteral string", [](World &w) { return MakeLiteral(KV_LITERAL_STRING, "'it''s'", w.mem); }),
        literal("MakeLiteral long string",
                [long_text](World &w) { return MakeLiteral(KV_LITERAL_STRING, ("'" + long_text + "'").c_str(), w.mem); }),
        literal("MakeLiteral bit", [](World &w) { return MakeLiteral(KV_LITERAL_BIT, "B'1'", w.mem); }),
        literal("MakeLiteral hex", [](World &w) { return MakeLiteral(KV_LITERAL_HEX, "X'0A1F'", w.mem); }),
        literal("MakeLiteral date", [](World &w) { return MakeLiteral(KV_LITERAL_DATE, "{d'2026-12-11'}", w.mem); }),
        literal("MakeLiteral time", [](World &w) { return MakeLiteral(KV_LITERAL_TIME, "{t'10:11:12'}", w.mem); }),
        literal("MakeLiteral timestamp",
                [](World &w) { return MakeLiteral(KV_LITERAL_TIMESTAMP, "{ts'2026-12-11 10:11:12.5'}", w.mem); }),
        literal("MakeLiteral user", [](World &w) { return MakeLiteral(KV_LITERAL_USER, "", w.mem); }),
        literal("MakeNumeric", [](World &w) { return MakeNumeric("123456789012", "345", w.mem); }),
        literal("MakeInteger", [](World &w) { return MakeInteger("42", w.mem); }),
        literal("MakeFloat", [](World &w) { return MakeFloat("1.5e3", w.mem); }),
        literal("MakeNull", [](World &w) { return MakeNull(w.mem); }),
        literal("MakeLiteralWithPrec", [](World &w) { return MakeLiteralWithPrec(10, "", 3, w.mem); }),
        {"MakeDynamic", [](World &) {}, [](World &w) { return MakeDynamic(1, w.mem) != nullptr; }, nothing},
        {"MakeInterval", [](World &w) { w.result = day_to_second(w.mem); },
         [](World &w) {
             // The parts are combined with the qualifier made in `prepare`, so only MakeInterval's
             // own allocations fall in the window.
             IntervalParts parts{};
             parts.day = 3;
             parts.first_number = 4;
             parts.second_number = 5;
             parts.count = 2;
             parts.has_day = 1;
             return MakeInterval('+', &parts, static_cast<NodeIntervalQualifier *>(w.result), w.mem) != nullptr;
         },
         nothing},
        {"ListAppend", [](World &w) { w.result = ListAppend(w.mem, nullptr, w.mem); },
         [](World &w) { return ListAppend(w.other, static_cast<List *>(w.result), w.mem) != nullptr; },
         [](World &w) { return std::to_string(ListCount(static_cast<List *>(w.result))); }},
        {"parse_connection_string", [](World &) {},
         [](World &w) {
             // The braces let the password hold a semicolon. A failed parse must leave the list
             // empty.
             int rc = parse_connection_string(&w.list, w.mem, "DSN=a;UID=b;PWD={x;y}", SQL_NTS, 0);
             EXPECT_TRUE(rc == 0 || w.list.count == 0);
             return rc == 0;
         },
         [](World &w) { return pairs_text(&w.list); }},
        {"append_pair", [](World &w) { parse_connection_string(&w.list, w.mem, "DSN=a", SQL_NTS, 0); },
         [](World &w) { return append_pair(&w.list, "uid", "bob", w.mem) == 0; },
         [](World &w) { return pairs_text(&w.list); }},
        {"merge_connection_string",
         [](World &w) {
             // The destination holds DSN=a;UID=b. The source is allocated on `mem` and holds
             // UID=c;PWD=d; it is handed to the call through `result`.
             parse_connection_string(&w.list, w.mem, "DSN=a;UID=b", SQL_NTS, 0);
             auto *source = static_cast<AttributeList *>(kv_mem_alloc(w.mem, sizeof(AttributeList)));
             init_con_str(source);
             parse_connection_string(source, w.mem, "UID=c;PWD=d", SQL_NTS, 0);
             w.result = source;
         },
         [](World &w) {
             // The merge may stop partway, so the entry sets keeps_partial_work, and the test
             // skips the block and observer checks on failure. This expectation is what bounds the
             // states a failure may leave.
             int rc = merge_connection_string(&w.list, static_cast<AttributeList *>(w.result), w.mem);
             std::string now = pairs_text(&w.list);
             // The source's pairs in order: UID=c, PWD=d, DSN=DEFAULT.
             EXPECT_TRUE(now == "DSN=a;UID=b;" || now == "DSN=a;UID=c;" || now == "DSN=a;UID=c;PWD=d;" ||
                         now == "DSN=DEFAULT;UID=c;PWD=d;")
                 << now;
             return rc == 0;
         },
         nothing, true},
        {"modify_connection_string", [](World &w) { parse_connection_string(&w.list, w.mem, "DSN=a;UID=b", SQL_NTS, 0); },
         [](World &w) { return modify_connection_string(&w.list, "UID", "carol", w.mem) == 0; },
         [](World &w) { return pairs_text(&w.list); }},
        {"change_connection_string", [](World &w) { parse_connection_string(&w.list, w.mem, "DSN=a;UID=b", SQL_NTS, 0); },
         [](World &w) { return change_connection_string(&w.list, "UID", "USER", w.mem) == 0; },
         [](World &w) { return pairs_text(&w.list); }},
        {"replace_connection_string", [](World &w) { parse_connection_string(&w.list, w.mem, "DSN=a;UID=b", SQL_NTS, 0); },
         [](World &w) { return replace_connection_string(&w.list, "UID", "USER", w.mem) == 0; },
         [](World &w) { return pairs_text(&w.list); }},
        {"generate_cursor_name", [](World &) {}, [](World &w) { return generate_cursor_name(&w.stmt) == 0; },
         // The counter may have moved on: names skip a number, never repeat.
         [](World &w) { return std::string(w.stmt.cursor_name); }},
        {"insert_cursor_name", [](World &) {}, [](World &w) { return insert_cursor_name(&w.stmt, "orders") == 0; },
         [](World &w) {
             // "+" or "-" records whether the cursor name "orders" leads back to this statement,
             // so a failed insert must leave both the name and the lookup unchanged.
             return std::string(w.stmt.cursor_name) + (get_stmt_by_cursor(&w.stmt, "orders") ? "+" : "-");
         }},
        {"kv_make_hash_table", [](World &) {},
         [](World &w) { return (w.table = kv_make_hash_table(64)) != nullptr; }, nothing},
        {"kv_add_hash_item", [](World &w) { w.table = kv_make_hash_table(64); kv_add_hash_item("one", w.table); },
         [](World &w) { return kv_add_hash_item("two", w.table) != nullptr; },
         [](World &w) {
             // "one" was added during preparation. A failed add of "two" must keep "one" and leave
             // "two" absent, giving "one" before and after.
             return std::string(kv_find_hash_item("one", w.table) ? "one" : "") +
                    (kv_find_hash_item("two", w.table) ? "two" : "");
         }},
        {"allocate_long_buffer", [](World &) {},
         [](World &w) { return allocate_long_buffer(w.mem, 1, 2, w.registry, SQL_LONGVARCHAR) != nullptr; },
         [](World &w) { return std::to_string(std::distance(fs::directory_iterator(w.directory), {})); }},
        {"clone_long_buffer",
         [](World &w) {
             // The buffer is filled outside the window, and the observer reports its length. A
             // failed clone into `other` must leave the source at the same length.
             w.buffer = allocate_long_buffer(w.mem, 1, 2, w.registry, SQL_LONGVARCHAR);
             append_to_long_buffer(w.buffer, "long data", SQL_NTS);
         },
         [](World &w) { return clone_long_buffer(w.buffer, w.other) != nullptr; },
         [](World &w) { return std::to_string(long_buffer_length(w.buffer)); }},
        {"open_registry", [](World &) {},
         [](World &) {
             // The registry is closed straight away; only whether it opened counts as success.
             Registry *r = open_registry();
             close_registry(r);
             return r != nullptr;
         },
         nothing},
        {"get_profile_string", [](World &w) { set_config(w.registry, w.profile.c_str()); },
         [](World &w) {
             char buffer[64];
             // On failure the default "dflt" must be in the buffer; on success it must hold the
             // profile's "/old".
             int rc = get_profile_string(w.registry, 2, "MyDSN", "Database", "dflt", buffer, sizeof buffer);
             EXPECT_STREQ(buffer, rc == 0 ? "/old" : "dflt");
             return rc == 0;
         },
         nothing},
        {"get_default", [](World &) {},
         [](World &w) {
             char buffer[256];
             // No return code is checked here; success means the buffer holds the directory
             // written as blob_path in the profile.
             get_default(w.registry, "blob_path", buffer, sizeof buffer);
             return buffer == w.directory;
         },
         nothing},
        {"_log_message",
         [](World &w) {
             // The profile is rewritten so that log_file points into the temporary directory, then
             // reloaded and rechecked before the window. The observer reads that log, so a failed
             // message must leave it as it was.
             std::ofstream(w.profile) << "{settings}\nlog_file = " << w.directory << "/trace.log\n";
             set_config(w.registry, w.profile.c_str());
             kv_test_trace_recheck();
         },
         [long_text](World &w) {
             // Success is a return of 0; the long text makes the message larger than the 300
             // characters.
             return trace(w.registry, "SQLExecDirect(%p, %S) = %e", static_cast<void *>(w.mem), long_text.c_str(),
                          SQL_NTS, 0) == 0;
         },
         [](World &w) { return read_file(w.directory + "/trace.log"); }},
        {"set_profile_string", [](World &) {},
         [](World &w) { return set_profile_string(w.registry, 2, "MyDSN", "Database", "/new") == 0; },
         [](World &w) { return read_file(w.profile); }},
    };
}

// Runs `call` with its nth system allocation failing; *reached tells whether
// it asked for that many.
bool call_failing(const EntryPoint &e, World &w, long nth, bool *reached)
{
    // The count taken before the call is the base for how many allocations the call asked for.
    long made = kv_test_allocation_count();
    kv_test_empty_caches(); // every block the call takes comes from the system
    kv_test_fail_allocation(nth);
    bool ok = e.call(w);
    // A probe with the injection still armed: it fails exactly when the
    // call stopped one allocation short of the failing one.
    void *probe = kv_sys_malloc(1);
    long asked = kv_test_allocation_count() - made - (probe ? 1 : 0);
    // The injection is disarmed before anything else allocates, so the probe's release and the
    // test's own checks are unaffected.
    kv_test_fail_allocation(0);
    kv_sys_free(probe);
    *reached = probe && asked >= nth - 1;
    return ok;
}

// For each entry, nth climbs until an attempt both succeeds and never reaches its nth allocation.
// A call that succeeds even though an allocation failed, such as PostError, which posts a record
// whose message reads as "", does not stop the loop. The limit of 199 attempts bounds a call that
// never finishes.
TEST(AllocationFailure, EveryEntryPointFailsCleanlyUntilItSucceeds)
{
    long live_at_start = kv_test_live_blocks();
    for (const EntryPoint &e : entry_points()) {
        SCOPED_TRACE(e.name);
        bool succeeded = false;
        long nth = 1;
        for (; !succeeded && nth < 200; nth++) {
            SCOPED_TRACE("allocation " + std::to_string(nth) + " failing");
            World w;
            e.prepare(w);
            std::string before = e.observe(w);
            // The live count is taken after `prepare` and `observe`, so only the call's own blocks
            // are compared.
            long live = kv_test_live_blocks();
            bool reached;
            bool ok = call_failing(e, w, nth, &reached);
            if (!ok) {
                // A failure with no injected allocation reached cannot be blamed on memory.
                EXPECT_TRUE(reached) << "failed with no allocation failing";
            }
            if (!ok && !e.keeps_partial_work) {
                EXPECT_EQ(kv_test_live_blocks(), live) << "a failed call kept blocks";
                EXPECT_EQ(e.observe(w), before) << "a failed call changed what it was given";
            }
            // For example, a call that asks for two blocks is tried with the first failing, then
            // the second; at nth = 3 it succeeds without reaching it, and the loop ends.
            succeeded = ok && !reached;
        }
        EXPECT_TRUE(succeeded) << "never succeeded";
    }
    // Each World has released its handles by now, so the count must be back where it began.
    EXPECT_EQ(kv_test_live_blocks(), live_at_start);
}

// One call of a scalar function on arguments of its classes, with the nth
// allocation failing (0: none): how it ended, and whether the failure was
// reached.
struct FunctionOutcome {
    bool left = false;      // through the error exit
    bool value = false;     // a result was returned
    std::string sqlstate;   // of the diagnostic the exit posted
    // True when the call asked for at least the nth allocation; always false when nth is 0.
    bool reached = false;
};

// The call under the error exit; nothing in this frame changes after the
// setjmp, so the jump back clobbers nothing.
Value *call_guarded(const FunctionEntry *entry, EvalContext *context, int argc, Value **argv, bool *left)
{
    *left = false;
    // A non-zero return means the function's error exit jumped back through context->jump. The
    // call then has no result, and `left` records the exit.
    if (setjmp(context->jump) != 0) {
        *left = true;
        return nullptr;
    }
    return execute_function(entry, context, argc, argv, 0, nullptr);
}

// The arguments are built outside the failure window according to their class bits. A string class
// gets "Sample text", a date class a timestamp literal, a numeric class 0.5, and any other class
// the integer 2. The string test comes first, so a class that also carries the date bit gets the
// string.
FunctionOutcome run_function(const FunctionEntry *entry, int argc, long nth)
{
    World w;
    Value *argv[KV_FN_MAX_ARGS] = {};
    for (int i = 0; i < argc; i++) {
        uint32_t cls = entry->arg_types[i];
        if (cls & (KV_FN_STRING | KV_FN_STRING2))
            argv[i] = string_value(w.mem, "Sample text");
        else if (cls & KV_FN_DATE)
            argv[i] = MakeLiteral(KV_LITERAL_TIMESTAMP, "{ts'2026-12-11 10:11:12'}", w.mem);
        else if (cls & KV_FN_NUMERIC)
            argv[i] = MakeFloat("0.5", w.mem);
        else
            argv[i] = MakeInteger("2", w.mem);
    }
    FunctionOutcome outcome;
    kv_test_empty_caches();
    long made = kv_test_allocation_count();
    kv_test_fail_allocation(nth);
    Value *result = call_guarded(entry, &w.context, argc, argv, &outcome.left);
    void *probe = kv_sys_malloc(1);
    long asked = kv_test_allocation_count() - made - (probe ? 1 : 0);
    kv_test_fail_allocation(0);
    kv_sys_free(probe);
    // The probe works as in call_failing. With nth = 0 nothing is armed, so reached stays false
    // and that run serves as the reference.
    outcome.reached = nth > 0 && probe && asked >= nth - 1;
    outcome.value = result != nullptr;
    if (outcome.left) {
        // The buffer holds five characters and the terminator. It starts empty, so when GetDiagRec
        // writes nothing the outcome has no SQLSTATE, which the test reads as no diagnostic.
        char state[6] = "";
        // The last record is the one the error exit posted.
        GetDiagRec(w.header, w.header->record_count, state, nullptr, nullptr, 0, nullptr);
        outcome.sqlstate = state;
    }
    return outcome;
}

// Every scalar function with each allocation failing in turn: the call
// ends as it does with memory to spare, or leaves through the error exit
// with HY001 (with no diagnostic when even that found no memory), or gives
// no value; no block outlives the statement's handle.
TEST(AllocationFailure, EveryScalarFunction)
{
    long live_at_start = kv_test_live_blocks();
    // Ids 0 to 68 are tried; an id with no entry is skipped.
    for (int32_t id = 0; id <= 68; id++) {
        const FunctionEntry *entry = sql92_get_function_info(id);
        if (!entry || id == 11 || id == 28) // CONVERT and IFNULL make no value of their own
            continue;
        SCOPED_TRACE(entry->name);
        int32_t low = 0, high = 0;
        // Only `high` is used: each function gets its largest argument count, so every argument
        // slot it can take is built.
        sql92_get_function_arg_range(id, &low, &high);
        // The outcome with nothing failing is what each failing run is compared against.
        FunctionOutcome spare = run_function(entry, high, 0);
        for (long nth = 1; nth < 200; nth++) {
            SCOPED_TRACE("allocation " + std::to_string(nth) + " failing");
            FunctionOutcome failing = run_function(entry, high, nth);
            // Each run's World is gone when run_function returns, so any block still live after a
            // run outlived the statement's handle.
            EXPECT_EQ(kv_test_live_blocks(), live_at_start);
            // An nth beyond what the function asks for must end exactly as with memory to spare,
            // and it ends the search.
            if (!failing.reached) {
                EXPECT_EQ(failing.left, spare.left);
                EXPECT_EQ(failing.value, spare.value);
                EXPECT_EQ(failing.sqlstate, spare.sqlstate);
                break;
            }
            bool as_with_memory = failing.left == spare.left && failing.value == spare.value &&
                                  failing.sqlstate == spare.sqlstate;
            // The exit posts nothing when the record itself found no memory.
            bool out_of_memory = failing.left && (failing.sqlstate == "HY001" || failing.sqlstate.empty());
            // A run where the injected failure was reached may end as with spare memory, leave
            // through the error exit with HY001 or with no diagnostic, or return normally with no
            // value.
            EXPECT_TRUE(as_with_memory || out_of_memory || (!failing.left && !failing.value))
                << "failing: " << failing.left << failing.value << failing.sqlstate << " spare: " << spare.left
                << spare.value << spare.sqlstate;
        }
    }
}

} // namespace
