#include "core/HelpTopic.h"

void ShowHelpTopic(int contextId, HWND parent) {}
