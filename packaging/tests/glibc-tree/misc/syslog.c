/*
 * Copyright (c) 1983, 1988, 1993, 1994, 1995, 1996, 1997, 1998, 1999,
 *	2000, 2001
 *	The Regents of the University of California, Berkeley.
 *
 * Redistribution and use in source and binary forms, with or without
 * modification, are permitted provided that the following conditions
 * are met:
 * 1. Redistributions of source code must retain the above copyright
 *    notice, this list of conditions and the following disclaimer.
 */
int syslog (void) { return 0; }
