"""Python's reading of the CSV import fixtures: for each file of the table (testdata/
import-table.json), every data line that carries a date and an amount, as
"FILE<TAB>YYYY-MM-DD<TAB>AMOUNT<TAB>DESCRIPTION", the amount signed (money in positive) with
two decimals. The table says which column holds what and how each file is written; the
reading itself is the csv module's, with the file's encoding and delimiter."""
import csv
import datetime
import json
import os
import sys


def amount(text, entry):
    text = text.strip()
    if not text:
        return None
    negative = text.startswith('-') or (text.startswith('(') and text.endswith(')'))
    text = text.strip('-()').replace(entry['grouping'], '').replace(entry['decimal'], '.')
    value = float(text)
    return -value if negative else value


def main(table_path):
    folder = os.path.join(os.path.dirname(table_path), 'fixtures')
    with open(table_path, encoding='utf-8') as f:
        table = json.load(f)
    for entry in table:
        path = os.path.join(folder, entry['file'])
        with open(path, encoding=entry['encoding'], newline='') as f:
            rows = list(csv.reader(f, delimiter=entry['delimiter']))
        for row in rows[1:]:
            column, form = entry['date']
            day = datetime.datetime.strptime(row[column].strip(), form).date()
            if 'amount' in entry:
                value = amount(row[entry['amount']], entry)
            else:
                out = amount(row[entry['debit']], entry)
                into = amount(row[entry['credit']], entry)
                value = into if into else (-abs(out) if out is not None else None)
            if value is None:
                continue
            description = row[entry['description']].strip()
            sys.stdout.write('%s\t%s\t%.2f\t%s\n' % (entry['file'], day.isoformat(), value,
                                                    description))


if __name__ == '__main__':
    main(sys.argv[1])
