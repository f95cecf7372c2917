// Module identity, shared by the version resource and the command-line tool.
#pragma once

#define TOLVANEX_MODULE_NAME "Tolvanex"
#define TOLVANEX_MODULE_VERSION "1.0.0.1"
