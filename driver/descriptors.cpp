// SPDX-License-Identifier: MIT
/*
** Descriptors: the records SQLBindCol and SQLBindParameter write and the
** fetch and execute paths read, with the header fields the row and
** parameter array attributes set.
*/
#include "entry.h"

namespace kvfb {

void set_concise_type(DescriptorRecord &record, SQLSMALLINT concise_type)
{
    const KvTypeFacts *facts = kv_type_facts(concise_type); // reads ODBC 2's date and time codes too
    record.concise_type = concise_type;
    record.type = facts && facts->datetime_sub ? facts->verbose_type : concise_type;
    record.datetime_interval_code = facts ? facts->datetime_sub : 0;
}

DescriptorRecord &descriptor_record(Descriptor &desc, size_t number)
{
    if (desc.records.size() < number) desc.records.resize(number);
    return desc.records[number - 1];
}

namespace {

// An application record bound afresh to a buffer, as SQLBindCol and
// SQLBindParameter bind it: one pointer for the length and the indicator.
void bind_buffer(DescriptorRecord &record, SQLSMALLINT c_type, SQLPOINTER data, SQLLEN buffer_length,
                 SQLLEN *indicator)
{
    record = DescriptorRecord{};
    set_concise_type(record, c_type);
    record.data_ptr = data;
    record.octet_length = buffer_length;
    record.indicator_ptr = record.octet_length_ptr = indicator;
    record.bound = true;
}

} // namespace

void bind_column_record(Descriptor &ard, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                        SQLLEN buffer_length, SQLLEN *indicator)
{
    bind_buffer(descriptor_record(ard, column), c_type, target, buffer_length, indicator);
}

namespace {

// How ODBC places a parameter's column size and decimal digits in its
// record: by the class of its SQL type.
enum class SizeClass { length, numeric, approximate, datetime, other };

SizeClass size_class(SQLSMALLINT sql_type)
{
    switch (sql_type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL: return SizeClass::numeric;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: return SizeClass::approximate;
    default: break;
    }
    const KvTypeFacts *facts = kv_type_facts(sql_type);
    if (!facts) return SizeClass::other;
    if (facts->datetime_sub) return SizeClass::datetime;
    if (facts->is_character || facts->is_binary) return SizeClass::length;
    return SizeClass::other;
}

} // namespace

void set_parameter_size(DescriptorRecord &ipd, SQLULEN column_size, SQLSMALLINT decimal_digits)
{
    switch (size_class(ipd.concise_type)) {
    case SizeClass::numeric:
        ipd.precision = SQLSMALLINT(column_size);
        ipd.scale = decimal_digits;
        break;
    case SizeClass::approximate: ipd.precision = SQLSMALLINT(column_size); break;
    case SizeClass::datetime:
        ipd.length = column_size;
        ipd.precision = decimal_digits;
        break;
    case SizeClass::length: ipd.length = column_size; break;
    case SizeClass::other: break;
    }
}

SQLULEN parameter_column_size(const DescriptorRecord &ipd)
{
    switch (size_class(ipd.concise_type)) {
    case SizeClass::numeric:
    case SizeClass::approximate: return SQLULEN(ipd.precision);
    case SizeClass::datetime:
    case SizeClass::length: return ipd.length;
    case SizeClass::other: break;
    }
    return 0;
}

SQLSMALLINT parameter_decimal_digits(const DescriptorRecord &ipd)
{
    switch (size_class(ipd.concise_type)) {
    case SizeClass::numeric: return ipd.scale;
    case SizeClass::datetime: return ipd.precision;
    default: return 0;
    }
}

void bind_parameter_records(Statement &stmt, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT c_type,
                            SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                            SQLLEN buffer_length, SQLLEN *indicator)
{
    release_parameter_data(stmt, number - 1);
    if (number <= stmt.put.size()) stmt.put[number - 1] = PutData{};
    bind_buffer(descriptor_record(*stmt.apd, number), c_type, value, buffer_length, indicator);
    DescriptorRecord &imp = descriptor_record(stmt.ipd, number);
    imp = DescriptorRecord{};
    set_concise_type(imp, sql_type);
    imp.parameter_type = io;
    set_parameter_size(imp, size, digits);
    imp.bound = true;
}

const DescriptorRecord &parameter_description(const Statement &stmt, size_t index)
{
    static const DescriptorRecord blank{};
    return index < stmt.ipd.records.size() ? stmt.ipd.records[index] : blank;
}

void reset_parameters(Statement &stmt)
{
    for (size_t i = 0; i < stmt.put.size(); ++i)
        release_parameter_data(stmt, i);
    stmt.apd->records.clear();
}

} // namespace kvfb
