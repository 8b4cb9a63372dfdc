#!/bin/sh
# Stands in for the user's mail program: xdg-email hands it the new message
# as a mailto address, which is kept, one a line, for the test to read.
if [ -n "$TAVREL_TEST_MAIL_LOG" ]; then
    printf '%s\n' "$1" >> "$TAVREL_TEST_MAIL_LOG"
fi
exit 0
