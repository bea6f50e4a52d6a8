/*
 * Sorts a command line into positional arguments and options in one pass at construction; the
 * lookups then only read the two lists it filled, so they can come in any order. Has and Text
 * search the options by name, and Whole and Real build on both to turn an option's text into a
 * checked number. What does not fit ends in a BatchRefusal.
 */
#include "batch/BatchArguments.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "batch/BatchRefusal.h"

BatchArguments::BatchArguments(const std::vector<std::string>& all,
                               const std::vector<std::string>& withValue,
                               const std::vector<std::string>& flags)
{
  // Starts at 1 because all[0] is the command word.
  for (size_t i = 1; i < all.size(); ++i) {
    const std::string& a = all[i];
    // A lone "-" is too short to be an option and becomes positional.
    if (a.size() > 1 && a[0] == '-') {
      // "-W 5 -W 6": which one was meant cannot be told.
      if (Has(a))
        throw BatchRefusal("option " + a + " is given more than once");
      if (std::find(flags.begin(), flags.end(), a) != flags.end())
        given.emplace_back(a, std::string());
      else if (std::find(withValue.begin(), withValue.end(), a) != withValue.end()) {
        if (i + 1 >= all.size())
          throw BatchRefusal("option " + a + " needs a value");
        // The value is taken unseen, even with a leading dash: "-W -5" stores "-5" for -W.
        given.emplace_back(a, all[++i]);
      } else
        throw BatchRefusal("unknown option " + a + " (see --help)");
    } else
      positional.push_back(a);
  }
}

const std::vector<std::string>& BatchArguments::Positional(size_t count, const char* what) const
{
  if (positional.size() != count)
    throw BatchRefusal(std::string("expected ") + what + " (see --help)");
  return positional;
}

bool BatchArguments::Has(const std::string& name) const
{
  for (const auto& g : given)
    if (g.first == name)
      return true;
  return false;
}

std::string BatchArguments::Text(const std::string& name, const std::string& otherwise) const
{
  for (const auto& g : given)
    if (g.first == name)
      return g.second;
  return otherwise;
}

long BatchArguments::Whole(const std::string& name, long otherwise, long low, long high) const
{
  if (!Has(name))
    return otherwise;
  const std::string text = Text(name);
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // *end catches trailing text ("12x" stops at the x) and errno a number too large for long.
  if (text.empty() || *end || errno || value < low || value > high)
    throw BatchRefusal("option " + name + " takes a whole number from " + std::to_string(low) +
                       " to " + std::to_string(high) + ", not '" + text + "'");
  return value;
}

double BatchArguments::Real(const std::string& name, double otherwise) const
{
  if (!Has(name))
    return otherwise;
  const std::string text = Text(name);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // isfinite also stops "nan", which value < 0 would let through.
  if (text.empty() || *end || !std::isfinite(value) || value < 0)
    throw BatchRefusal("option " + name + " takes a number of at least 0, not '" + text + "'");
  return value;
}
