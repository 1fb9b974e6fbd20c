#!/usr/bin/env python3
"""Calendar arithmetic by Python's datetime, the independent peer of the date tests.

Reads lines "YEAR MONTH DAY OP N" (OP: days, weeks, months, years) from the file named
by the first argument and writes, per line, "YEAR MONTH DAY DAYNUMBER TEXT" of the
result, or "error" when the result lies outside the years 1400 to 9999. DAYNUMBER is
the Julian day number (the count Boost's dates use); TEXT the eight-digit form.
Months move by the calendar: the day of month is kept when the target month has it,
the target month's last day is taken when it has not, and the last day of a month
goes to the last day of the target month.
"""
import calendar
import datetime
import sys

JULIAN_OFFSET = 1721425  # date.toordinal() of a day + this = its Julian day number


def add_months(d, n):
    index = d.year * 12 + (d.month - 1) + n
    year, month = divmod(index, 12)
    month += 1
    if not 1400 <= year <= 9999:
        return None
    last = calendar.monthrange(year, month)[1]
    if d.day == calendar.monthrange(d.year, d.month)[1]:
        day = last
    else:
        day = min(d.day, last)
    return datetime.date(year, month, day)


def apply(d, op, n):
    try:
        if op == "days":
            r = d + datetime.timedelta(days=n)
        elif op == "weeks":
            r = d + datetime.timedelta(weeks=n)
        elif op == "months":
            r = add_months(d, n)
        elif op == "years":
            r = add_months(d, 12 * n)
        else:
            raise ValueError(op)
    except OverflowError:
        return None
    if r is None or not 1400 <= r.year <= 9999:
        return None
    return r


def main():
    out = []
    with open(sys.argv[1]) as f:
        for line in f:
            if not line.strip():
                continue
            y, m, d, op, n = line.split()
            r = apply(datetime.date(int(y), int(m), int(d)), op, int(n))
            if r is None:
                out.append("error")
            else:
                out.append("%d %d %d %d %04d%02d%02d" % (r.year, r.month, r.day, r.toordinal() + JULIAN_OFFSET,
                                                          r.year, r.month, r.day))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
