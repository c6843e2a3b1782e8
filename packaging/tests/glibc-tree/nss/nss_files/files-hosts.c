/* Copyright (C) 1996-2022 Free Software Foundation, Inc.
   The GNU C Library is free software; you can redistribute it and/or
   modify it under the terms of the GNU Lesser General Public
   License as published by the Free Software Foundation; either
   version 2.1 of the License, or (at your option) any later version.  */
#include "../resolv/res_hconf.h"
int _nss_files_gethostbyname (void) { return HCONF_FLAG; }
