#!/bin/sh
# The product library's dynamic symbol table defines exactly one function: DispatchAPI.
set -eu
defined=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TtWwi]$/ {print $3}')
echo "defined functions: $defined"
[ "$defined" = "DispatchAPI" ]
