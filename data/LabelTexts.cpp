/*
 * Keeps a list of texts in an array's vtkInformation and maps stored values back to them. Set
 * writes the list under the TEXTS key, Get copies it out, and TextOf joins Get with IndexOf, which
 * takes the scale from the number of texts.
 */
#include "data/LabelTexts.h"

#include <vtkAbstractArray.h>
#include <vtkCommonInformationKeyManager.h>
#include <vtkInformation.h>
#include <vtkInformationStringVectorKey.h>

#include <algorithm>
#include <cmath>

vtkInformationKeyMacro(LabelTexts, TEXTS, StringVector);

std::vector<std::string> LabelTexts::Get(vtkAbstractArray* array)
{
  std::vector<std::string> texts;
  // HasInformation is asked first because GetInformation would create an information object on an
  // array that has none.
  if (!array || !array->HasInformation())
    return texts;
  vtkInformation* info = array->GetInformation();
  if (!info->Has(TEXTS()))
    return texts;
  const int n = info->Length(TEXTS());
  texts.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    const char* t = info->Get(TEXTS(), i);
    texts.emplace_back(t ? t : "");
  }
  return texts;
}

void LabelTexts::Set(vtkAbstractArray* array, const std::vector<std::string>& texts)
{
  if (!array)
    return;
  vtkInformation* info = array->GetInformation();
  // Append adds to what is there, so the old texts must go first.
  info->Remove(TEXTS());
  for (const std::string& t : texts)
    info->Append(TEXTS(), t.c_str());
}

bool LabelTexts::Has(vtkAbstractArray* array)
{
  return array && array->HasInformation() && array->GetInformation()->Has(TEXTS()) &&
         array->GetInformation()->Length(TEXTS()) > 0;
}

int LabelTexts::IndexOf(float value, int count)
{
  // Written as a negated range test so that NaN is refused too.
  if (count <= 0 || !(value >= 0.0f && value <= 1.0f))
    return -1;
  if (count == 1)
    return value == 0.0f ? 0 : -1;
  const double scaled = double(value) * (count - 1);
  const double index = std::round(scaled);
  // Stored as index / (count - 1) in single precision, whose rounding moves
  // `scaled` by up to (count - 1) * 2^-25: with many labels (a column of
  // names) far more than a fixed 1e-3.
  const double tolerance = std::max(1e-3, double(count - 1) * std::ldexp(1.0, -23));
  // With five labels, 0.75 scales to 3 and is accepted; 0.3 scales to 1.2, too far from 1, and
  // gives -1.
  if (std::fabs(scaled - index) > tolerance)
    return -1;
  return int(index);
}

std::string LabelTexts::TextOf(vtkAbstractArray* array, float value)
{
  const std::vector<std::string> texts = Get(array);
  const int i = IndexOf(value, int(texts.size()));
  return i < 0 ? std::string() : texts[std::size_t(i)];
}
