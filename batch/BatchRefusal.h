#ifndef SHOALMARK_BATCH_BATCHREFUSAL_H
#define SHOALMARK_BATCH_BATCHREFUSAL_H

#include <stdexcept>

// Bad arguments or bad input: one line for standard error, exit status 2.
class BatchRefusal : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

#endif
