#include "batch/ConvertCommand.h"

#include "batch/BatchArguments.h"
#include "batch/BatchDataSets.h"

const char* ConvertCommand::Usage()
{
  return "  convert IN OUT [--in-place]\n"
         "      Reads a data set file of any format ShoalMark reads and writes it\n"
         "      as a native \"ShoalMark 0.1\" file, or as a SOM_PAK codebook when OUT\n"
         "      ends in .cod (a SOM) or SOM_PAK data file when it ends in .dat.\n";
}

int ConvertCommand::Run(const std::vector<std::string>& all, std::ostream& out)
{
  const BatchArguments args(all, {}, {"--in-place"});
  const auto& files = args.Positional(2, "convert IN OUT");
  BatchDataSets::CheckWritable(files[1], args.Has("--in-place"));
  const std::string name = BatchDataSets::Load(files[0]);
  BatchDataSets::Save(name, files[1], args.Has("--in-place"));
  out << "wrote " << files[1] << std::endl;
  return 0;
}
