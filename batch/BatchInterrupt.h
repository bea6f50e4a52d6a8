#ifndef SHOALMARK_BATCH_BATCHINTERRUPT_H
#define SHOALMARK_BATCH_BATCHINTERRUPT_H

// Ctrl+C (SIGINT) as the batch program takes it: the handler only notes it;
// the long loops (training epochs, render stages, streamed parts) and every
// command before it writes its output look, and stop with Interrupted, so
// that an interrupted command leaves no output and no temporary file and
// exits with status 130. A second Ctrl+C ends the process at once.
class BatchInterrupt
{
public:
  // Thrown where the command stops; the program says "interrupted".
  class Interrupted
  {
  };
  // Installs the handler, unless SIGINT is ignored (a background job,
  // nohup): then it stays ignored.
  static void Install();
  static bool Requested();
  // Throws Interrupted once Ctrl+C was pressed.
  static void Check();
  // The exit status of an interrupted command (128 + SIGINT).
  static constexpr int status = 130;
};

#endif
