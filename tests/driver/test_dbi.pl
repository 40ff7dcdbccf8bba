#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# Perl's DBI through Debian's DBD::ODBC against the driver: the catalogue
# methods (primary_key_info, foreign_key_info, statistics_info, the table
# type enumeration of table_info) and execute_array.
# Run under with_datasource.sh, which sets KVFB_DSN.
use strict;
use warnings;
use DBI;
use Test::More;

my $dbh = DBI->connect("dbi:ODBC:DSN=$ENV{KVFB_DSN}", undef, undef, {RaiseError => 1, PrintError => 0, AutoCommit => 1});
$dbh->do($_) for (
    'CREATE TABLE PL_DEPT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))',
    'CREATE TABLE PL_EMP (ID INTEGER NOT NULL, SUB INTEGER NOT NULL, DEPT INTEGER, '
        . 'CONSTRAINT PL_EMP_PK PRIMARY KEY (ID, SUB) USING INDEX PL_EMP_PK, '
        . 'CONSTRAINT PL_EMP_DEPT FOREIGN KEY (DEPT) REFERENCES PL_DEPT (ID) ON DELETE CASCADE)',
    'CREATE INDEX PL_EMP_DEPT_X ON PL_EMP (DEPT)',
);

my @keys = $dbh->primary_key('', '', 'PL_EMP');
is_deeply(\@keys, ['ID', 'SUB'], 'primary_key in key order');
my $pk = $dbh->primary_key_info(undef, undef, 'PL_EMP')->fetchall_arrayref({});
is_deeply([map { [$_->{COLUMN_NAME}, $_->{KEY_SEQ}, $_->{PK_NAME}] } @$pk],
          [['ID', 1, 'PL_EMP_PK'], ['SUB', 2, 'PL_EMP_PK']], 'primary_key_info');

my $fk = $dbh->foreign_key_info(undef, undef, 'PL_DEPT', undef, undef, undef)->fetchall_arrayref({});
is(scalar @$fk, 1, 'foreign_key_info: one key refers to PL_DEPT');
my $row = $fk->[0];
is_deeply([@$row{qw(PKTABLE_NAME PKCOLUMN_NAME FKTABLE_NAME FKCOLUMN_NAME KEY_SEQ DELETE_RULE FK_NAME)}],
          ['PL_DEPT', 'ID', 'PL_EMP', 'DEPT', 1, 0, 'PL_EMP_DEPT'], 'foreign_key_info columns and delete rule');
my $back = $dbh->foreign_key_info(undef, undef, undef, undef, undef, 'PL_EMP')->fetchall_arrayref({});
is(scalar @$back, 1, 'foreign_key_info from the referring side');

# (DBD::ODBC asks for the unique indexes whatever unique_only says.)
my $stats = $dbh->statistics_info(undef, undef, 'PL_EMP', 1, 0)->fetchall_arrayref({});
is($stats->[0]{TYPE}, 0, 'statistics_info: the table row first');
is_deeply([map { [$_->{INDEX_NAME}, $_->{ORDINAL_POSITION}, $_->{COLUMN_NAME}, $_->{NON_UNIQUE}] } @$stats[1 .. $#$stats]],
          [['PL_EMP_PK', 1, 'ID', 0], ['PL_EMP_PK', 2, 'SUB', 0]], 'statistics_info: the unique index');

my $types = $dbh->table_info('', '', '', '%')->fetchall_arrayref({});
is_deeply([map { $_->{TABLE_TYPE} } @$types], ['GLOBAL TEMPORARY', 'SYSTEM TABLE', 'TABLE', 'VIEW'],
          "table_info('', '', '', '%') lists the table types");
my @tables = $dbh->tables(undef, undef, 'PL\\_%', 'TABLE');
is(scalar @tables, 2, 'tables by pattern and type');

my $sth = $dbh->prepare('INSERT INTO PL_DEPT (ID, NAME) VALUES (?, ?)');
my @status;
my $count = $sth->execute_array({ArrayTupleStatus => \@status}, [1 .. 50], [map { "dept $_" } 1 .. 50]);
is($count, 50, 'execute_array inserts every tuple');
is($dbh->selectrow_array('SELECT COUNT(*) FROM PL_DEPT'), 50, 'fifty rows');
is($dbh->selectrow_array('SELECT NAME FROM PL_DEPT WHERE ID = 50'), 'dept 50', 'the last tuple');

# A failing tuple in the middle: its status holds the error, the others succeed.
$sth->{RaiseError} = 0;
@status = ();
$count = eval { $sth->execute_array({ArrayTupleStatus => \@status}, [51, 1, 52], ['a', 'b', 'c']) };
is(scalar(grep { ref $_ } @status), 1, 'execute_array: one tuple failed');
ok(ref $status[1] && $status[1][1] =~ /PRIMARY|UNIQUE|violation/i, 'the failed tuple carries its error');
is($dbh->selectrow_array('SELECT COUNT(*) FROM PL_DEPT WHERE ID IN (51, 52)'), 2, 'the others are in');

$dbh->disconnect;
done_testing();
