/*
 * Ties command names to the functions that run them. The session must be started first, since
 * handlers such as RunInfo call the plug-in's pointers unchecked. args holds what follows the
 * command word, and the returned int is the exit code.
 */
#pragma once

#include <string>
#include <vector>

#include "tools/crwhost/HostSession.h"

struct HostCommand {
  const char* name;
  int (*run)(HostSession& session, HostOptions& options, const std::vector<std::string>& args);
};

/* Null when no command has that name. */
const HostCommand* FindHostCommand(const std::string& name);

int RunInfo(HostSession& session, HostOptions& options, const std::vector<std::string>& args);
int RunOpen(HostSession& session, HostOptions& options, const std::vector<std::string>& args);
int RunMetadata(HostSession& session, HostOptions& options, const std::vector<std::string>& args);
int RunDecode(HostSession& session, HostOptions& options, const std::vector<std::string>& args);
int RunPreview(HostSession& session, HostOptions& options, const std::vector<std::string>& args);
int RunDialog(HostSession& session, HostOptions& options, const std::vector<std::string>& args);
