#include "impexp/import/tree_node.h"
