// SPDX-License-Identifier: MIT
/*
** Diagnostic records. An ErrorHeader holds the records of one driver handle
** in posting order, each with its strings on the header's MemHandle. States
** are mapped to ODBC 2 through map_table when the header's application did
** not declare ODBC 3 behaviour. Also the error exit of an evaluation.
*/
#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "messages.h"

// Keeps the diagnostic records of a driver handle and answers the queries about them. Each
// ErrorHeader holds a singly linked list of ErrorRecord nodes that PostError appends in posting
// order, with the tail pointer and count kept alongside, and every string is duplicated onto the
// header's MemHandle. SetupErrorHeader and FreeErrorHeader release the records through
// free_records. When the header's odbc_version is below 3, PostError rewrites the SQLSTATE through
// map_table, whose rows give the ODBC 3 state first and the ODBC 2 state second. GetDiagRec and
// GetDiagField read records by 1-based number. kv_eval_error posts on the statement's header and
// long-jumps out of an evaluation.
extern "C" const char *const map_table[][2] = {
    {"01001", "01S03"}, {"HY019", "22003"}, {"22007", "22008"}, {"22018", "22005"},
    {"07005", "24000"}, {"07008", "S1000"}, {"07009", "S1002"}, {"42000", "37000"},
    {"HY018", "70100"}, {"42S01", "S0001"}, {"42S02", "S0002"}, {"42S11", "S0011"},
    {"42S12", "S0012"}, {"42S21", "S0021"}, {"42S22", "S0022"}, {"42S23", "S0023"},
    {"HY000", "S1000"}, {"HY001", "S1001"}, {"HY003", "S1003"}, {"HY004", "S1004"},
    {"HY008", "S1008"}, {"HY009", "S1009"}, {"HY024", "S1009"}, {"HY092", "S1009"},
    {"HY007", "S1010"}, {"HY010", "S1010"}, {"HY011", "S1011"}, {"HY012", "S1012"},
    {"HY090", "S1090"}, {"HY091", "S1091"}, {"HY096", "S1096"}, {"HY097", "S1097"},
    {"HY098", "S1098"}, {"HY099", "S1099"}, {"HY100", "S1100"}, {"HY101", "S1101"},
    {"HY103", "S1103"}, {"HY104", "S1104"}, {"HY105", "S1105"}, {"HY106", "S1106"},
    {"HY107", "S1107"}, {"HY108", "S1108"}, {"HY109", "S1109"}, {"HY110", "S1110"},
    {"HY111", "S1111"}, {"HYC00", "S1C00"}, {"HYT00", "S1T00"}, {nullptr, nullptr},
};

namespace {

constexpr const char *kServerName = "Kestrova ODBC 3.0";

// Linear search where the first matching row wins. Several states may share a target: "HY024" and
// "HY092" both become "S1009". A null state, or one not in the table such as "01000", comes back
// unchanged.
const char *odbc2_state(const char *sqlstate)
{
    if (!sqlstate)
        return sqlstate;
    // The loop stops at the {nullptr, nullptr} row, so that sentinel must stay the last row of
    // map_table.
    for (int i = 0; map_table[i][0]; i++)
        if (std::strcmp(map_table[i][0], sqlstate) == 0)
            return map_table[i][1];
    return sqlstate;
}

// Frees each record's four strings and then the node itself. It reads next before the node goes.
// Resetting the list fields afterwards leaves the header ready for new records, which
// SetupErrorHeader relies on.
void free_records(ErrorHeader *header)
{
    MemHandle *mem = header->mem;
    ErrorRecord *record = header->first_record;
    while (record) {
        ErrorRecord *next = record->next;
        kv_mem_free(mem, record->vendor);
        kv_mem_free(mem, record->message);
        kv_mem_free(mem, record->sqlstate);
        kv_mem_free(mem, record->subclass_origin);
        kv_mem_free(mem, record);
        record = next;
    }
    header->first_record = nullptr;
    header->last_record = nullptr;
    header->record_count = 0;
}

// "[vendor]" followed by the expanded format, cut at KV_MESSAGE_MAX
// characters. The vendor text is copied, never read as a format.
KV_PRINTF_LIKE(3, 0) void compose_message(char (&message)[KV_MESSAGE_MAX + 1], const char *vendor, const char *format,
                     va_list arguments)
{
    std::size_t used = 0;
    message[0] = '\0';
    if (vendor) {
        int n = std::snprintf(message, sizeof message, "[%s]", vendor);
        // snprintf returns the length it would have written, so an overlong vendor can report more
        // than the buffer holds. Clamping to KV_MESSAGE_MAX keeps message + used inside the array,
        // and a negative result (an encoding error) counts as nothing written.
        used = n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), KV_MESSAGE_MAX);
    }
    // When the prefix already fills the buffer the format is skipped. Otherwise vsnprintf gets the
    // remaining room including the terminator, so the whole text is cut at KV_MESSAGE_MAX
    // characters.
    if (format && used < KV_MESSAGE_MAX)
        std::vsnprintf(message + used, sizeof message - used, format, arguments);
}

void append_record(ErrorHeader *header, ErrorRecord *record)
{
    // An empty list has no tail, so the first record also becomes first_record; later ones are
    // linked after the current tail.
    if (header->last_record)
        header->last_record->next = record;
    else
        header->first_record = record;
    header->last_record = record;
    header->record_count++;
}

// Walks record_number - 1 links from the first record. A number of 1 or below gives the first
// record, and one past the end gives null, so callers check the range before calling.
ErrorRecord *record_at(ErrorHeader *header, int record_number)
{
    ErrorRecord *record = header->first_record;
    for (int i = 1; record && i < record_number; i++)
        record = record->next;
    return record;
}

// memcpy writes the 32 bits without needing the caller's buffer to be aligned. A null value buffer
// writes nothing and still reports success.
int numeric_field(void *value, int32_t number)
{
    if (value)
        std::memcpy(value, &number, sizeof number);
    return SQL_SUCCESS;
}

// The fields ODBC types as SQLLEN (the row counts, the row number) take a whole SQLLEN.
int length_field(void *value, SQLLEN number)
{
    if (value)
        std::memcpy(value, &number, sizeof number);
    return SQL_SUCCESS;
}

// Every version from ODBC 3.0 on (SQL_OV_ODBC3 3, SQL_OV_ODBC3_80 380) is ODBC 3.
bool is_odbc3(int odbc_version)
{
    return odbc_version >= 3;
}

// copy_str_buffer does the truncation and reports the length, and its return code becomes the
// field's result.
int text_field(void *value, int buffer_length, int16_t *string_length, const char *text)
{
    return copy_str_buffer(static_cast<char *>(value), buffer_length, string_length, text);
}

// A field of one record, or -1 when it is not a record field.
int record_field(ErrorRecord *record, int field, void *value, int buffer_length, int16_t *string_length)
{
    switch (field) {
    case SQL_DIAG_SQLSTATE:
        return text_field(value, buffer_length, string_length, record->sqlstate);
    case SQL_DIAG_NATIVE:
        return numeric_field(value, record->native_error);
    case SQL_DIAG_MESSAGE_TEXT:
        return text_field(value, buffer_length, string_length, record->message);
    case SQL_DIAG_CLASS_ORIGIN:
        // Origin 1 reports "ODBC 3.0" and every other origin reports "ISO 9075". PostDalError
        // posts with origin 2.
        return text_field(value, buffer_length, string_length, record->origin == 1 ? "ODBC 3.0" : "ISO 9075");
    case SQL_DIAG_SUBCLASS_ORIGIN:
        return text_field(value, buffer_length, string_length, record->subclass_origin);
    case SQL_DIAG_CONNECTION_NAME:
        return text_field(value, buffer_length, string_length, record->vendor);
    case SQL_DIAG_SERVER_NAME:
        return text_field(value, buffer_length, string_length, kServerName);
    case SQL_DIAG_ROW_NUMBER:
        // ODBC types the row number as an SQLLEN, as the row counts.
        return length_field(value, record->row_number);
    case SQL_DIAG_COLUMN_NUMBER:
        return numeric_field(value, record->column_number);
    default:
        return SQL_ERROR;
    }
}

// Must name the same fields as the cases in record_field. GetDiagField sends every other field to
// header_field, so a field listed in only one of the two switches would be answered as the wrong
// kind.
bool is_record_field(int field)
{
    switch (field) {
    case SQL_DIAG_SQLSTATE:
    case SQL_DIAG_NATIVE:
    case SQL_DIAG_MESSAGE_TEXT:
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
    case SQL_DIAG_ROW_NUMBER:
    case SQL_DIAG_COLUMN_NUMBER:
        return true;
    default:
        return false;
    }
}

// A header field, or -1 when the field is unknown or needs ODBC 3.
int header_field(int odbc_version, ErrorHeader *header, int field, void *value, int buffer_length,
                 int16_t *string_length)
{
    switch (field) {
    case SQL_DIAG_RETURNCODE:
        return numeric_field(value, header->return_code);
    case SQL_DIAG_NUMBER:
        return numeric_field(value, header->record_count);
    default:
        break;
    }
    // The return code and record count are answered under every version; the remaining header
    // fields answer only under ODBC 3 and give SQL_ERROR otherwise.
    if (!is_odbc3(odbc_version))
        return SQL_ERROR;
    switch (field) {
    case SQL_DIAG_ROW_COUNT:
        return length_field(value, header->row_count);
    case SQL_DIAG_DYNAMIC_FUNCTION:
        return text_field(value, buffer_length, string_length,
                          function_string(header->dynamic_function_code));
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
        return numeric_field(value, header->dynamic_function_code);
    case SQL_DIAG_CURSOR_ROW_COUNT:
        // The cursor row count is reported as 0 in every case.
        return length_field(value, 0);
    default:
        return SQL_ERROR;
    }
}

ErrorHeader *header_of_record(void *driver_record)
{
    // The kind word, read through the DriverHandle view, picks which concrete handle type holds
    // the header. An unknown kind gives null, and PostDalError then posts nothing.
    switch (static_cast<DriverHandle *>(driver_record)->kind) {
    case KV_KIND_ENVIRONMENT:
        return static_cast<DriverEnvironment *>(driver_record)->error_header;
    case KV_KIND_CONNECTION:
        return static_cast<DriverConnection *>(driver_record)->error_header;
    case KV_KIND_STATEMENT:
        return static_cast<DriverStatement *>(driver_record)->error_header;
    default:
        return nullptr;
    }
}

} // namespace

// Never returns: even without a statement header, status becomes -1 and control long-jumps to
// context->jump, which the caller must have armed with setjmp. The message is passed through "%s",
// so its text is never read as a format.
void kv_eval_error(EvalContext *context, int origin, const char *subclass_origin, const char *sqlstate,
                   const char *message)
{
    ErrorHeader *header = context->stmt ? context->stmt->error_header : nullptr;
    if (header) {
        SetReturnCode(header, SQL_ERROR);
        PostError(header, origin, 0, nullptr, 0, 0, subclass_origin, sqlstate, "%s", message ? message : "");
    }
    context->status = -1;
    std::longjmp(context->jump, -1);
}

extern "C" {

ErrorHeader *CreateErrorHeader(MemHandle *handle, DriverEnvironment *environment)
{
    auto *header = static_cast<ErrorHeader *>(newNode(sizeof(ErrorHeader), KV_NODE_ERROR_HEADER, handle));
    if (!header)
        return nullptr;
    header->dynamic_function_code = 0; // newNode's kind word is the function code from now on
    header->mem = handle;
    // Without an environment the header behaves as ODBC 3 and keeps the states unmapped.
    header->odbc_version = environment ? environment->odbc_version : 3;
    return header;
}

// Drops the previous call's records, return code and row count, and records the new function code
// that SQL_DIAG_DYNAMIC_FUNCTION reports. A null header is ignored.
void SetupErrorHeader(ErrorHeader *header, int dynamic_function_code)
{
    if (!header)
        return;
    free_records(header);
    header->return_code = 0;
    header->row_count = 0;
    header->dynamic_function_code = dynamic_function_code;
}

void FreeErrorHeader(ErrorHeader *header)
{
    if (!header)
        return;
    // The records go first, because free_records needs header->mem and the header's list fields.
    free_records(header);
    kv_mem_free(header->mem, header);
}

// Returns the code as int16_t, so a caller can record and return it in one statement.
int16_t SetReturnCode(ErrorHeader *header, int code)
{
    if (header)
        header->return_code = code;
    return static_cast<int16_t>(code);
}

void SetErrorCount(ErrorHeader *header, int count)
{
    if (header)
        header->row_count = count;
}

char *PostError(ErrorHeader *header, int origin, int column_number, const char *vendor, int native_error,
                int row_number, const char *subclass_origin, const char *sqlstate, const char *format, ...)
{
    if (!header)
        return nullptr;
    // Mapping happens before duplication, so the stored state and what GetDiagRec returns are
    // already the ODBC 2 form.
    if (!is_odbc3(header->odbc_version))
        sqlstate = odbc2_state(sqlstate);
    MemHandle *mem = header->mem;
    auto *record = static_cast<ErrorRecord *>(newNode(sizeof(ErrorRecord), KV_NODE_ERROR_RECORD, mem));
    if (!record)
        return nullptr;
    record->origin = origin;
    record->column_number = column_number;
    record->native_error = native_error;
    record->row_number = row_number;
    // When no vendor is given, the default vendor is stored, and it also becomes the bracketed
    // prefix of the message.
    record->vendor = string_duplicate(vendor ? vendor : KV_DEFAULT_VENDOR, mem);
    record->sqlstate = string_duplicate(sqlstate, mem);
    record->subclass_origin = string_duplicate(subclass_origin, mem);

    char message[KV_MESSAGE_MAX + 1];
    va_list arguments;
    va_start(arguments, format);
    compose_message(message, record->vendor, format, arguments);
    va_end(arguments);
    record->message = string_duplicate(message, mem);

    append_record(header, record);
    // The result is the stored message text, or null when there is no header or the record node
    // could not be allocated.
    return record->message;
}

void PostDalError(void *driver_record, const char *vendor, int native_error, const char *sqlstate,
                  const char *message)
{
    ErrorHeader *header = driver_record ? header_of_record(driver_record) : nullptr;
    if (!header)
        return;
    // The return code is set before posting, so SQL_DIAG_RETURNCODE reads SQL_ERROR even if the
    // record allocation fails.
    header->return_code = SQL_ERROR;
    PostError(header, 2, 0, vendor, native_error, 0, kv_subclass_iso, sqlstate, "%s", message ? message : "");
}

int GetDiagRec(ErrorHeader *header, int record_number, char *sqlstate, int32_t *native_error, char *message,
               int buffer_length, int16_t *message_length)
{
    if (!header)
        return SQL_ERROR;
    // The range check runs before the sign check. With two records, number 3 gives SQL_NO_DATA,
    // number 0 gives SQL_ERROR, and number 2 gives the second record.
    if (record_number > header->record_count)
        return SQL_NO_DATA;
    if (record_number <= 0)
        return SQL_ERROR;
    ErrorRecord *record = record_at(header, record_number);
    if (sqlstate)
        copy_str_buffer(sqlstate, SQL_SQLSTATE_SIZE + 1, nullptr, record->sqlstate);
    if (native_error)
        *native_error = record->native_error;
    return copy_str_buffer(message, buffer_length, message_length, record->message);
}

int GetDiagField(int odbc_version, ErrorHeader *header, int record_number, int field_identifier, void *value,
                 int buffer_length, int16_t *string_length)
{
    if (!header)
        return SQL_ERROR;
    if (record_number > header->record_count)
        return SQL_NO_DATA;
    // Record 0 passes this check but is accepted only for header fields; a record field at number
    // 0 gives SQL_ERROR.
    if (record_number < 0)
        return SQL_ERROR;
    if (!is_record_field(field_identifier))
        return header_field(odbc_version, header, field_identifier, value, buffer_length, string_length);
    if (record_number == 0)
        return SQL_ERROR;
    return record_field(record_at(header, record_number), field_identifier, value, buffer_length,
                        string_length);
}

const char *kv_sqlstate_message(const char *sqlstate)
{
    if (!sqlstate)
        return nullptr;
    // Comparing six bytes includes the terminator, so a state matches a row only when the texts
    // are equal: "HY0001" does not match "HY000". The first matching row wins.
    for (const KvMessageText &row : kv_messages)
        if (std::strncmp(row.sqlstate, sqlstate, 6) == 0)
            return row.text;
    return nullptr;
}

const char *kv_sqlstate_class_origin(const char *sqlstate)
{
    // States of class IM get the ODBC origin; every other state, and a null one, gets ISO.
    return sqlstate && std::strncmp(sqlstate, "IM", 2) == 0 ? KV_ORIGIN_ODBC : KV_ORIGIN_ISO;
}

const char *kv_sqlstate_subclass_origin(const char *sqlstate)
{
    if (!sqlstate || std::strlen(sqlstate) != 5)
        return KV_ORIGIN_ISO;
    static const char *const odbc_subclasses[] = {"HY095", "HY097", "HY098", "HY099", "HY100", "HY101",
                                                  "HY105", "HY107", "HY109", "HY110", "HY111", "HYT00",
                                                  "HYT01"};
    // A state counts as an ODBC subclass when its third character is 'S' (as in "01S03"), when its
    // class is IM, or when it is in the list. The length check before this ensures sqlstate[2]
    // exists.
    bool odbc = sqlstate[2] == 'S' || std::strncmp(sqlstate, "IM", 2) == 0 ||
                std::any_of(std::begin(odbc_subclasses), std::end(odbc_subclasses),
                            [&](const char *state) { return std::strcmp(state, sqlstate) == 0; });
    return odbc ? KV_ORIGIN_ODBC : KV_ORIGIN_ISO;
}

} // extern "C"
