// GetSystemMetrics that also answers the multi-monitor metrics on systems
// whose user32 lacks the multi-monitor functions.
#pragma once

int SystemMetric(int index);

// The answers used when the multi-monitor functions are missing; other
// indexes go to getMetric.
int SingleMonitorMetric(int index, int (*getMetric)(int));
