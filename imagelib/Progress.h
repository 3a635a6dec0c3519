#pragma once

// Progress report (context, done, total); returning 0 cancels the operation.
typedef int (*ProgressFn)(void* context, int done, int total);
