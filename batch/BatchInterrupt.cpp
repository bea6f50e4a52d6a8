#include "batch/BatchInterrupt.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t requested = 0;

extern "C" void NoteInterrupt(int)
{
  requested = 1;
}
} // namespace

void BatchInterrupt::Install()
{
  struct sigaction action = {};
  struct sigaction before = {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  // The first Ctrl+C asks the command to stop; a second one, should a
  // step take long before it looks, ends the process.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  if (sigaction(SIGINT, &action, &before) == 0 && before.sa_handler == SIG_IGN)
    sigaction(SIGINT, &before, nullptr);
}

bool BatchInterrupt::Requested()
{
  return requested != 0;
}

void BatchInterrupt::Check()
{
  if (requested)
    throw Interrupted();
}
