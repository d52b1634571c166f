#include "console/pagehost/browser_options.h"

void WriteBrowserOptions() {}
