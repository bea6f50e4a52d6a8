#ifndef SHOALMARK_BATCH_BATCHARGUMENTS_H
#define SHOALMARK_BATCH_BATCHARGUMENTS_H

#include <string>
#include <utility>
#include <vector>

// The arguments after the command word: positional ones in order, options by
// name, each at most once. Anything that does not fit throws BatchRefusal.
class BatchArguments
{
public:
  BatchArguments(const std::vector<std::string>& all, const std::vector<std::string>& withValue,
                 const std::vector<std::string>& flags);

  const std::vector<std::string>& Positional(size_t count, const char* what) const;
  bool Has(const std::string& name) const;
  std::string Text(const std::string& name, const std::string& otherwise = std::string()) const;
  long Whole(const std::string& name, long otherwise, long low, long high) const;
  double Real(const std::string& name, double otherwise) const;

private:
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> given;
};

#endif
