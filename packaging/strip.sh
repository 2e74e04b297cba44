#!/bin/sh
# SPDX-License-Identifier: MIT
# The package's strip: as Debian's own packaging strips, without the compiler's .comment
# and .note sections, which nothing at run time reads.
exec strip --remove-section=.comment --remove-section=.note "$@"
