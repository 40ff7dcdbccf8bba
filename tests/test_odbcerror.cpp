// SPDX-License-Identifier: MIT
// Diagnostics: posting with ODBC 2 mapping, reading by record and by field,
// PostDalError on the driver's records, the error exit of an evaluation, and
// allocation failures.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"

namespace {

// Takes every free block out of a cache slot (onto `mem`), so that the next
// allocation of that kind asks the system.
void drain_cache(MemHandle *mem, int32_t slot, uint32_t size)
{
    // Each call takes one block out of the slot until its free count reaches zero. Nothing frees
    // those blocks here, so TearDown's leak check relies on releasing `mem` to cover them.
    while (kv_test_cache_count(slot) > 0)
        kv_mem_alloc_node(mem, size, slot);
}

// Each test gets its own memory handle and a header for ODBC version 3. TearDown then checks that
// the live block count is back where it started.
class DiagTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The count is taken before the handle or header exists, so any block this test leaves
        // behind shows as a difference in TearDown.
        live_at_start = kv_test_live_blocks();
        mem = kv_mem_alloc_handle(nullptr);
        // Tests that need another ODBC version build an extra header with make_header; those
        // headers are never freed one by one.
        header = make_header(3);
    }
    void TearDown() override
    {
        // Zero turns off injected failure, so releasing the handle and the next test run with a
        // working allocator.
        kv_test_fail_allocation(0);
        // Headers from make_header are only ever released with the handle, so the leak check below
        // passes only if releasing the handle reclaims them.
        kv_mem_release_handle(mem);
        EXPECT_EQ(kv_test_live_blocks(), live_at_start);
    }
    ErrorHeader *make_header(int odbc_version)
    {
        // The environment holds its kind, the ODBC version the header copies, and a null error
        // header.
        DriverEnvironment env{KV_KIND_ENVIRONMENT, odbc_version, nullptr};
        ErrorHeader *h = CreateErrorHeader(mem, &env);
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_NE(h, nullptr);
        return h;
    }
    std::string message_of(ErrorHeader *h, int record)
    {
        char buffer[2048];
        int16_t length = 0;
        // No state or native buffer is passed. SQL_SUCCESS is required, so the message must fit
        // the 2048-byte buffer whole.
        EXPECT_EQ(GetDiagRec(h, record, nullptr, nullptr, buffer, sizeof buffer, &length), SQL_SUCCESS);
        // The reported length must equal what was actually written, which catches a length that
        // counts the terminator or the untruncated text.
        EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(buffer));
        return buffer;
    }
    std::string state_of(ErrorHeader *h, int record)
    {
        char state[6];
        // The message buffer is null with size 0, so any message counts as truncated and the call
        // returns SQL_SUCCESS_WITH_INFO. Six bytes hold the five-character state and its
        // terminator.
        EXPECT_EQ(GetDiagRec(h, record, state, nullptr, nullptr, 0, nullptr), SQL_SUCCESS_WITH_INFO);
        return state;
    }
    std::string text_field(int version, int record, int field)
    {
        char buffer[256];
        // Starting at -1 means a call that never writes the length fails the check below, because
        // -1 converts to a huge size_t.
        int16_t length = -1;
        EXPECT_EQ(GetDiagField(version, header, record, field, buffer, sizeof buffer, &length), SQL_SUCCESS);
        EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(buffer));
        return buffer;
    }
    int32_t number_field(int version, int record, int field)
    {
        // The sentinel shows whether a numeric field was written; numeric fields are read with
        // buffer length 0 and no length pointer.
        int32_t value = -12345;
        EXPECT_EQ(GetDiagField(version, header, record, field, &value, 0, nullptr), SQL_SUCCESS);
        return value;
    }
    // A field ODBC types as SQLLEN: every byte of it is written.
    SQLLEN length_field(int version, int record, int field)
    {
        // Every byte starts as 0x77. Where SQLLEN is 64-bit, a field stored as only 32 bits leaves
        // the high bytes set and the comparison fails.
        SQLLEN value = static_cast<SQLLEN>(0x7777777777777777LL);
        EXPECT_EQ(GetDiagField(version, header, record, field, &value, 0, nullptr), SQL_SUCCESS);
        return value;
    }

    // Taken in SetUp and compared in TearDown.
    long live_at_start = 0;
    MemHandle *mem = nullptr;
    ErrorHeader *header = nullptr;
};

TEST_F(DiagTest, CreateErrorHeaderStartsEmptyWithTheEnvironmentsVersion)
{
    EXPECT_EQ(header->dynamic_function_code, 0);
    EXPECT_EQ(header->return_code, 0);
    EXPECT_EQ(header->record_count, 0);
    EXPECT_EQ(header->odbc_version, 3);
    EXPECT_EQ(header->mem, mem);
    EXPECT_EQ(header->first_record, nullptr);
    // The version is copied from the environment at creation, not fixed at 3.
    EXPECT_EQ(make_header(2)->odbc_version, 2);
}

TEST_F(DiagTest, Odbc2ApplicationsSeeMappedStates)
{
    ErrorHeader *v2 = make_header(2);
    int n = 0;
    // Only a version-2 header maps states; 3 and 3.80 both keep the ODBC 3 state.
    ErrorHeader *v380 = make_header(SQL_OV_ODBC3_80); // ODBC 3.80 is ODBC 3
    // Each map_table row pairs an ODBC 3 state with its ODBC 2 state, and the table ends at a row
    // whose first entry is null. Every post appends one record, so row i is record i + 1 on all
    // three headers.
    for (int i = 0; map_table[i][0]; i++, n++) {
        PostError(v2, 2, 0, nullptr, 0, 0, "ISO 9075", map_table[i][0], "row %d", i);
        PostError(header, 2, 0, nullptr, 0, 0, "ISO 9075", map_table[i][0], "row %d", i);
        PostError(v380, 2, 0, nullptr, 0, 0, "ISO 9075", map_table[i][0], "row %d", i);
        EXPECT_EQ(state_of(v2, i + 1), map_table[i][1]);
        EXPECT_EQ(state_of(header, i + 1), map_table[i][0]);
        EXPECT_EQ(state_of(v380, i + 1), map_table[i][0]);
    }
    // The row count is pinned, so any change to the table shows here.
    EXPECT_EQ(n, 47);
    // A state absent from the table reaches an ODBC 2 application unchanged.
    PostError(v2, 2, 0, nullptr, 0, 0, "ISO 9075", "22012", "unmapped");
    EXPECT_EQ(state_of(v2, n + 1), "22012");

    struct {
        const char *odbc3, *odbc2;
    } spot_checks[] = {{"HY000", "S1000"}, {"HY092", "S1009"}, {"HYT00", "S1T00"}, {"07005", "24000"}};
    for (const auto &c : spot_checks) {
        // Clearing first lets each spot check read record 1.
        SetupErrorHeader(v2, 0);
        PostError(v2, 2, 0, nullptr, 0, 0, "ISO 9075", c.odbc3, "x");
        EXPECT_EQ(state_of(v2, 1), c.odbc2);
    }
}

TEST_F(DiagTest, MessageIsTheBracketedVendorFollowedByTheFormattedText)
{
    // With a null vendor the message gets the driver's default bracketed prefix. PostError returns
    // the stored message text.
    char *returned = PostError(header, 1, 0, nullptr, 0, 0, "ODBC3.0", "22012", "Division by zero");
    EXPECT_STREQ(returned, "[Kestrova ODBC]Division by zero");
    // The vendor text becomes both the bracketed prefix and the connection name. The remaining
    // arguments are formatted printf-style.
    PostError(header, 2, 7, "Firebird", -902, 3, "ISO 9075", "08001", "code %d: %s", 335544721, "unavailable");
    EXPECT_EQ(message_of(header, 1), "[Kestrova ODBC]Division by zero");
    EXPECT_EQ(message_of(header, 2), "[Firebird]code 335544721: unavailable");
    // The origin argument "ODBC3.0" becomes the class origin "ODBC 3.0", with a space, while the
    // subclass origin keeps it verbatim. "ISO 9075" stays as given.
    EXPECT_EQ(text_field(3, 1, SQL_DIAG_CLASS_ORIGIN), "ODBC 3.0");
    EXPECT_EQ(text_field(3, 1, SQL_DIAG_SUBCLASS_ORIGIN), "ODBC3.0");
    EXPECT_EQ(text_field(3, 2, SQL_DIAG_CLASS_ORIGIN), "ISO 9075");
    EXPECT_EQ(text_field(3, 2, SQL_DIAG_CONNECTION_NAME), "Firebird");
    EXPECT_EQ(header->return_code, 0) << "PostError leaves the return code to SetReturnCode";
}

TEST_F(DiagTest, PercentSignsInVendorTextAndDalMessagesAreLiteral)
{
    // Only the format argument is expanded: "%d%%" with 5 gives "5%". The vendor text is copied as
    // is, percent signs included.
    PostError(header, 2, 0, "100% %s %n vendor", 0, 0, "ISO 9075", "HY000", "%d%%", 5);
    EXPECT_EQ(message_of(header, 1), "[100% %s %n vendor]5%");

    DriverStatement stmt{};
    stmt.kind = KV_KIND_STATEMENT;
    stmt.error_header = header;
    // PostDalError takes the object, vendor, native code, state and message. The message is stored
    // literally, not used as a format.
    PostDalError(&stmt, "v%s", 0, "HY000", "50% of %s and %n");
    EXPECT_EQ(message_of(header, 2), "[v%s]50% of %s and %n");
}

TEST_F(DiagTest, LongMessagesAreCutAt1023Characters)
{
    std::string vendor(600, 'v');
    std::string text(900, 't');
    PostError(header, 2, 0, vendor.c_str(), 0, 0, "ISO 9075", "HY000", "%s", text.c_str());
    // 600 vendor characters, 900 text characters and two brackets make 1502, cut to the first
    // KV_MESSAGE_MAX.
    std::string expected = ("[" + vendor + "]" + text).substr(0, KV_MESSAGE_MAX);
    EXPECT_EQ(message_of(header, 1), expected);

    std::string huge_vendor(5000, 'w');
    // The vendor text alone passes the limit, so the closing bracket and "tail" are lost. The cut
    // applies to the whole message, not to each part.
    PostError(header, 2, 0, huge_vendor.c_str(), 0, 0, "ISO 9075", "HY000", "tail");
    EXPECT_EQ(message_of(header, 2), ("[" + huge_vendor).substr(0, KV_MESSAGE_MAX));
}

TEST_F(DiagTest, RecordsComeBackInPostingOrder)
{
    const char *states[] = {"01004", "22003", "HY000"};
    for (int i = 0; i < 3; i++)
        PostError(header, 2, 0, nullptr, 100 + i, 0, "ISO 9075", states[i], "record %d", i + 1);
    EXPECT_EQ(header->record_count, 3);
    for (int i = 0; i < 3; i++) {
        char state[6];
        int32_t native = 0;
        char message[64];
        // A 64-byte message buffer fits, so the call returns SQL_SUCCESS; a null length pointer is
        // accepted.
        EXPECT_EQ(GetDiagRec(header, i + 1, state, &native, message, sizeof message, nullptr), SQL_SUCCESS);
        EXPECT_STREQ(state, states[i]);
        EXPECT_EQ(native, 100 + i);
        EXPECT_EQ(message, "[Kestrova ODBC]record " + std::to_string(i + 1));
    }
}

TEST_F(DiagTest, GetDiagRecBoundsAndTruncation)
{
    // An empty header answers record 1 with SQL_NO_DATA.
    EXPECT_EQ(GetDiagRec(header, 1, nullptr, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
    PostError(header, 2, 0, nullptr, 0, 0, "ISO 9075", "HY000", "abcdef");
    // Record numbers below 1 are errors, while a number past the last record is SQL_NO_DATA.
    EXPECT_EQ(GetDiagRec(header, 0, nullptr, nullptr, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(GetDiagRec(header, -1, nullptr, nullptr, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(GetDiagRec(header, 2, nullptr, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
    char message[5];
    int16_t length = 0;
    // Five bytes hold four characters and a terminator. The length still reports the full 21: the
    // 15-character default prefix plus "abcdef".
    EXPECT_EQ(GetDiagRec(header, 1, nullptr, nullptr, message, sizeof message, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(message, "[Kes");
    EXPECT_EQ(length, 21);
}

TEST_F(DiagTest, GetDiagFieldAnswersEveryField)
{
    // SetupErrorHeader's second argument becomes the dynamic function code, and SetErrorCount sets
    // the row count.
    SetupErrorHeader(header, SQL_DIAG_UPDATE_WHERE);
    SetReturnCode(header, SQL_SUCCESS_WITH_INFO);
    SetErrorCount(header, 42);
    PostError(header, 1, 4, "Vendor", -7, 9, "ODBC3.0", "01004", "cut");

    // SQL_SUCCESS_WITH_INFO set above reads back as 1.
    EXPECT_EQ(number_field(3, 0, SQL_DIAG_RETURNCODE), 1);
    EXPECT_EQ(number_field(3, 0, SQL_DIAG_NUMBER), 1);
    EXPECT_EQ(length_field(3, 0, SQL_DIAG_ROW_COUNT), 42);
    // Row count reads the same for version 3.80 as for 3.
    EXPECT_EQ(length_field(SQL_OV_ODBC3_80, 0, SQL_DIAG_ROW_COUNT), 42);
    EXPECT_EQ(text_field(3, 0, SQL_DIAG_DYNAMIC_FUNCTION), "UPDATE WHERE");
    EXPECT_EQ(number_field(3, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE), SQL_DIAG_UPDATE_WHERE);
    EXPECT_EQ(length_field(3, 0, SQL_DIAG_CURSOR_ROW_COUNT), 0);
    // A header field is answered even when a record number is given.
    EXPECT_EQ(number_field(3, 1, SQL_DIAG_RETURNCODE), 1) << "header fields read with a record number too";

    EXPECT_EQ(text_field(3, 1, SQL_DIAG_SQLSTATE), "01004");
    EXPECT_EQ(number_field(3, 1, SQL_DIAG_NATIVE), -7);
    EXPECT_EQ(text_field(3, 1, SQL_DIAG_MESSAGE_TEXT), "[Vendor]cut");
    EXPECT_EQ(text_field(3, 1, SQL_DIAG_CLASS_ORIGIN), "ODBC 3.0");
    EXPECT_EQ(text_field(3, 1, SQL_DIAG_SUBCLASS_ORIGIN), "ODBC3.0");
    EXPECT_EQ(text_field(3, 1, SQL_DIAG_CONNECTION_NAME), "Vendor");
    // The server name is fixed text and does not come from the vendor argument.
    EXPECT_EQ(text_field(3, 1, SQL_DIAG_SERVER_NAME), "Kestrova ODBC 3.0");
    // PostError's sixth argument becomes the row number (9), read as SQLLEN, and its third becomes
    // the column number (4).
    EXPECT_EQ(length_field(3, 1, SQL_DIAG_ROW_NUMBER), 9);
    EXPECT_EQ(number_field(3, 1, SQL_DIAG_COLUMN_NUMBER), 4);

    // Record fields read by an ODBC 2 application too.
    EXPECT_EQ(text_field(2, 1, SQL_DIAG_SQLSTATE), "01004");
    // An ODBC 2 application can still read record fields and the record count, but the refusals
    // below show other header fields denied to it.
    EXPECT_EQ(number_field(2, 0, SQL_DIAG_NUMBER), 1);
}

TEST_F(DiagTest, GetDiagFieldRefusals)
{
    // With exactly one record, record 2 lies past the end.
    PostError(header, 2, 0, nullptr, 0, 0, "ISO 9075", "HY000", "x");
    // A record field asked with record 0 is an error, and a negative record is an error. Past the
    // end is SQL_NO_DATA, even for a header field. Version 2 is refused four header fields, and
    // unknown field codes are errors.
    struct {
        int version, record, field, result;
    } cases[] = {
        {3, 0, SQL_DIAG_SQLSTATE, SQL_ERROR},          {3, 0, SQL_DIAG_MESSAGE_TEXT, SQL_ERROR},
        {3, 0, SQL_DIAG_COLUMN_NUMBER, SQL_ERROR},     {3, -1, SQL_DIAG_NUMBER, SQL_ERROR},
        {3, 2, SQL_DIAG_NUMBER, SQL_NO_DATA},          {3, 2, SQL_DIAG_SQLSTATE, SQL_NO_DATA},
        {2, 0, SQL_DIAG_ROW_COUNT, SQL_ERROR},         {2, 0, SQL_DIAG_DYNAMIC_FUNCTION, SQL_ERROR},
        {2, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, SQL_ERROR}, {2, 0, SQL_DIAG_CURSOR_ROW_COUNT, SQL_ERROR},
        {3, 1, 999, SQL_ERROR},                        {3, 0, 0, SQL_ERROR},
    };
    for (const auto &c : cases) {
        int32_t untouched = 77;
        EXPECT_EQ(GetDiagField(c.version, header, c.record, c.field, &untouched, 4, nullptr), c.result)
            << "version " << c.version << " record " << c.record << " field " << c.field;
        // A refused call must leave the caller's buffer untouched.
        EXPECT_EQ(untouched, 77);
    }
}

TEST_F(DiagTest, TextFieldsAreCutToTheBuffer)
{
    PostError(header, 2, 0, nullptr, 0, 0, "ISO 9075", "HY000", "message");
    char buffer[5];
    int16_t length = 0;
    // The message is the 15-character default prefix plus "message", 22 in all. Only four
    // characters fit, so the call returns SQL_SUCCESS_WITH_INFO.
    EXPECT_EQ(GetDiagField(3, header, 1, SQL_DIAG_MESSAGE_TEXT, buffer, sizeof buffer, &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(buffer, "[Kes");
    EXPECT_EQ(length, 22);
}

TEST_F(DiagTest, SetupErrorHeaderDiscardsThePreviousCall)
{
    // The count is taken before posting, so equality after SetupErrorHeader means all five records
    // and their strings were freed.
    long live = kv_test_live_blocks();
    for (int i = 0; i < 5; i++)
        PostError(header, 2, 0, "v", 0, 0, "ISO 9075", "HY000", "%d", i);
    // The return code and row count set here must also go back to zero.
    SetReturnCode(header, -1);
    SetErrorCount(header, 3);
    SetupErrorHeader(header, SQL_DIAG_INSERT);
    EXPECT_EQ(kv_test_live_blocks(), live) << "records and their strings are freed";
    EXPECT_EQ(number_field(3, 0, SQL_DIAG_NUMBER), 0);
    EXPECT_EQ(number_field(3, 0, SQL_DIAG_RETURNCODE), 0);
    EXPECT_EQ(length_field(3, 0, SQL_DIAG_ROW_COUNT), 0);
    EXPECT_EQ(number_field(3, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE), SQL_DIAG_INSERT);
    EXPECT_EQ(GetDiagRec(header, 1, nullptr, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
    // The header accepts new records after the reset, numbered from 1 again.
    PostError(header, 2, 0, nullptr, 0, 0, "ISO 9075", "HY000", "after");
    EXPECT_EQ(message_of(header, 1), "[Kestrova ODBC]after");
}

TEST_F(DiagTest, FreeErrorHeaderFreesEverything)
{
    // The header is made after the count, so FreeErrorHeader must free the header itself as well
    // as its records.
    long live = kv_test_live_blocks();
    ErrorHeader *h = make_header(3);
    PostError(h, 2, 0, nullptr, 0, 0, "ISO 9075", "HY000", "a");
    PostError(h, 2, 0, nullptr, 0, 0, "ISO 9075", "HY000", "b");
    FreeErrorHeader(h);
    EXPECT_EQ(kv_test_live_blocks(), live);
}

TEST_F(DiagTest, PostDalErrorFindsTheHeaderByKind)
{
    // The environment's third member is its error header.
    DriverEnvironment env{KV_KIND_ENVIRONMENT, 3, make_header(3)};
    DriverConnection conn{};
    conn.kind = KV_KIND_CONNECTION;
    conn.error_header = make_header(3);
    DriverStatement stmt{};
    stmt.kind = KV_KIND_STATEMENT;
    stmt.error_header = make_header(3);

    for (ErrorHeader *h : {env.error_header, conn.error_header, stmt.error_header})
        EXPECT_EQ(h->return_code, 0);
    // Unlike PostError, PostDalError sets the return code to -1. It also gives both origins "ISO
    // 9075" and stores its third argument as the native code.
    PostDalError(&env, nullptr, 1, "HY001", "env");
    PostDalError(&conn, "Firebird", 2, "08001", "conn");
    PostDalError(&stmt, nullptr, 3, "HY000", "stmt");
    std::string expected[] = {"[Kestrova ODBC]env", "[Firebird]conn", "[Kestrova ODBC]stmt"};
    ErrorHeader *headers[] = {env.error_header, conn.error_header, stmt.error_header};
    for (int i = 0; i < 3; i++) {
        // The fixture's header is swapped so that text_field and number_field read each object's
        // header in turn.
        header = headers[i];
        EXPECT_EQ(header->return_code, -1);
        EXPECT_EQ(header->record_count, 1);
        EXPECT_EQ(message_of(header, 1), expected[i]);
        EXPECT_EQ(text_field(3, 1, SQL_DIAG_CLASS_ORIGIN), "ISO 9075");
        EXPECT_EQ(text_field(3, 1, SQL_DIAG_SUBCLASS_ORIGIN), "ISO 9075");
        EXPECT_EQ(number_field(3, 1, SQL_DIAG_NATIVE), i + 1);
    }

    DriverConnection other{};
    // With kind 203 nothing is posted, even though the object holds a header.
    other.kind = 203;
    other.error_header = conn.error_header;
    PostDalError(&other, nullptr, 0, "HY000", "ignored");
    EXPECT_EQ(conn.error_header->record_count, 1);
    // A null object is accepted; the test only requires that it returns.
    PostDalError(nullptr, nullptr, 0, "HY000", "ignored");
}

// The driver's side of an evaluation: setjmp, evaluate, and on -1 read the diagnostics.
TEST_F(DiagTest, ErrorExitReturnsToTheDriversSetjmp)
{
    DriverStatement stmt{};
    stmt.kind = KV_KIND_STATEMENT;
    stmt.error_header = header;
    // The context links the statement, whose header receives the error, with the memory handle.
    EvalContext context{};
    context.stmt = &stmt;
    context.mem = mem;

    // volatile, because an automatic variable changed between setjmp and longjmp has an
    // indeterminate value after the jump unless it is volatile.
    volatile int reached_after_error = 0;
    // setjmp returns 0 on the direct call and -1 when kv_eval_error jumps back.
    int jumped = setjmp(context.jump);
    if (jumped == 0) {
        // kv_subclass_odbc3 gives the class origin "ODBC 3.0" and the subclass origin "ODBC3.0",
        // as checked below.
        kv_eval_error(&context, 1, kv_subclass_odbc3, "22012", "Division by zero");
        // Reaching this line would mean kv_eval_error returned instead of jumping.
        reached_after_error = 1;
    }
    EXPECT_EQ(jumped, -1);
    EXPECT_EQ(reached_after_error, 0);
    // The error exit also leaves -1 in the context's status.
    EXPECT_EQ(context.status, -1);
    EXPECT_EQ(header->return_code, -1);
    EXPECT_EQ(state_of(header, 1), "22012");
    EXPECT_EQ(message_of(header, 1), "[Kestrova ODBC]Division by zero");
    EXPECT_EQ(text_field(3, 1, SQL_DIAG_CLASS_ORIGIN), "ODBC 3.0");
    EXPECT_EQ(text_field(3, 1, SQL_DIAG_SUBCLASS_ORIGIN), "ODBC3.0");
}

TEST_F(DiagTest, CreateErrorHeaderFailsCleanly)
{
    // With the cache slot empty, the header allocation goes to the system, where the first system
    // allocation is made to fail.
    drain_cache(mem, KV_NODE_ERROR_HEADER, sizeof(ErrorHeader));
    long live = kv_test_live_blocks();
    kv_test_fail_allocation(1);
    EXPECT_EQ(CreateErrorHeader(mem, nullptr), nullptr);
    // A failed creation leaves no partial blocks behind.
    EXPECT_EQ(kv_test_live_blocks(), live);
}

// PostError makes five allocations: the record, the vendor text, the state,
// the subclass origin and the message. A failed record posts nothing; a failed
// string leaves its field empty. Nothing leaks either way.
TEST_F(DiagTest, PostErrorUnderAllocationFailure)
{
    // The values of nth go past the allocations one post makes, so the later rounds also cover a
    // post with no failure.
    for (long nth = 1; nth <= 12; nth++) {
        SCOPED_TRACE("failing system allocation " + std::to_string(nth));
        // Reset before draining: records freed by the reset can return to the cache, and draining
        // after it makes sure the record allocation reaches the system.
        SetupErrorHeader(header, 0);
        drain_cache(mem, KV_NODE_ERROR_RECORD, sizeof(ErrorRecord));
        long live = kv_test_live_blocks();
        kv_test_fail_allocation(nth);
        char *message = PostError(header, 2, 0, "Vendor", 0, 0, "ISO 9075", "HY000", "text");
        // Failure is turned off at once, so reading and clearing below run normally.
        kv_test_fail_allocation(0);
        if (nth == 1) {
            // The record itself.
            EXPECT_EQ(message, nullptr);
            EXPECT_EQ(header->record_count, 0);
            EXPECT_EQ(kv_test_live_blocks(), live);
            continue;
        }
        ASSERT_EQ(header->record_count, 1);
        char state[6];
        char text[64];
        // The result is SQL_SUCCESS or SQL_SUCCESS_WITH_INFO depending on which strings survived,
        // but never an error.
        EXPECT_NE(GetDiagRec(header, 1, state, nullptr, text, sizeof text, nullptr), SQL_ERROR);
        std::string m = text;
        // The message is complete, lacks the prefix when the vendor text failed, or is empty when
        // the message itself failed.
        EXPECT_TRUE(m == "[Vendor]text" || m == "text" || m.empty()) << m;
        SetupErrorHeader(header, 0);
        // The reset must free the record and whichever of its strings were allocated.
        EXPECT_EQ(kv_test_live_blocks(), live);
    }
}

} // namespace

// The published table: ODBC's text for a state, the library's own rows
// behind it, and the origins ODBC gives each class and subclass.
TEST(SqlstateTable, MessagesAndOrigins)
{
    struct {
        const char *state, *message, *class_origin, *subclass_origin;
    } cases[] = {
        {"HY000", "General error", "ISO 9075", "ISO 9075"},
        {"22012", "Division by zero", "ISO 9075", "ISO 9075"},
        {"22015", "Interval field overflow", "ISO 9075", "ISO 9075"},
        {"22018", "Invalid character value for cast specification", "ISO 9075", "ISO 9075"},
        {"01004", "String data, right truncated", "ISO 9075", "ISO 9075"},
        {"01S02", "Option value changed", "ISO 9075", "ODBC 3.0"},
        {"08S01", "Communication link failure", "ISO 9075", "ODBC 3.0"},
        {"HYT00", "Timeout Expired", "ISO 9075", "ODBC 3.0"},
        {"HY106", "Fetch type out of range", "ISO 9075", "ISO 9075"},
        {"HYC00", "Optional feature not implemented", "ISO 9075", "ISO 9075"},
        {"IM008", "Dialog failed", "ODBC 3.0", "ODBC 3.0"},
    };
    for (const auto &c : cases) {
        // ASSERT, so the STREQ checks below never compare a null pointer.
        ASSERT_NE(kv_sqlstate_message(c.state), nullptr) << c.state;
        EXPECT_STREQ(kv_sqlstate_message(c.state), c.message) << c.state;
        EXPECT_STREQ(kv_sqlstate_class_origin(c.state), c.class_origin) << c.state;
        EXPECT_STREQ(kv_sqlstate_subclass_origin(c.state), c.subclass_origin) << c.state;
    }
    // An unknown state, a four-character prefix of a real one, and null all give no message.
    EXPECT_EQ(kv_sqlstate_message("99999"), nullptr);
    EXPECT_EQ(kv_sqlstate_message("HY00"), nullptr);
    EXPECT_EQ(kv_sqlstate_message(nullptr), nullptr);
    // A null state's subclass origin falls back to KV_ORIGIN_ISO.
    EXPECT_STREQ(kv_sqlstate_subclass_origin(nullptr), KV_ORIGIN_ISO);

    // Every row is a five-character state with a text, and the first row of
    // each state is the one the lookup gives.
#define KV_TEST_ROW(name, state, text) {state, text},
    // The rows come from expanding KV_SQLSTATES with a row builder that drops the name, so they
    // match the table exactly.
    const struct {
        const char *state, *text;
    } rows[] = {KV_SQLSTATES(KV_TEST_ROW)};
#undef KV_TEST_ROW
    // States may repeat. Only a state's first row is checked against the lookup, because the
    // lookup answers with the first match.
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        EXPECT_EQ(std::strlen(rows[i].state), 5u) << rows[i].text;
        bool first = true;
        for (std::size_t j = 0; j < i; ++j)
            first = first && std::strcmp(rows[j].state, rows[i].state) != 0;
        if (first) {
            EXPECT_STREQ(kv_sqlstate_message(rows[i].state), rows[i].text);
        }
    }
}
