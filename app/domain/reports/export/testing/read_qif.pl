#!/usr/bin/perl
# Reads a QIF file with Finance::QIF and prints its records as JSON: header, date,
# transaction, payee, memo, category, and the names of any other fields found.
# Usage: read_qif.pl FILE
use strict;
use warnings;
use Finance::QIF;
use JSON::PP;

my $qif = Finance::QIF->new(file => $ARGV[0]);
my @records;
while (my $record = $qif->next) {
    my %row = map { $_ => $record->{$_} } grep { !ref $record->{$_} } keys %$record;
    push @records, \%row;
}
print JSON::PP->new->canonical->encode(\@records);
