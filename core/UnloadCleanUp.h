// What the unload removes from the temporary root: this module's own
// workspaces and those whose owner has gone, never one another process
// still uses; the root itself only once it is empty.
#pragma once

void RemoveUnusedWorkspaces();
