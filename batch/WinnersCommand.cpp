#include "batch/WinnersCommand.h"

#include <string>

#include <vtkFloatArray.h>

#include "batch/BatchArguments.h"
#include "batch/BatchDataSets.h"
#include "batch/BatchRefusal.h"
#include "data/DSContainer.h"
#include "data/WinnersTable.h"

const char* WinnersCommand::Usage()
{
  return "  winners SOM DATA -o winners.csv [--hits]\n"
         "      Writes the winning node of every tuple of DATA (tuple, node column,\n"
         "      node row, node index, distance); with --hits the number of tuples\n"
         "      each node wins instead.\n";
}

int WinnersCommand::Run(const std::vector<std::string>& all, std::ostream& out)
{
  const BatchArguments args(all, {"-o"}, {"--hits"});
  const auto& files = args.Positional(2, "winners SOM DATA -o winners.csv");
  if (!args.Has("-o"))
    throw BatchRefusal("winners needs -o FILE (see --help)");
  BatchDataSets::CheckWritable(args.Text("-o"), false);
  const std::string somName = BatchDataSets::Load(files[0]);
  vtkFloatArray* som = BatchDataSets::StoredOfType(somName, files[0], SOM);
  const std::string dataName = BatchDataSets::Load(files[1]);
  vtkFloatArray* data = BatchDataSets::StoredOfType(dataName, files[1], DATA);
  const int components = som->GetNumberOfComponents();
  if (data->GetNumberOfComponents() < components)
    throw BatchRefusal(files[1] + ": " + std::to_string(data->GetNumberOfComponents()) +
                       " components, fewer than the " + std::to_string(components) + " of the SOM");
  const int width = DSContainer::GetMe()->GetSOMwidth(somName);
  const std::string& path = args.Text("-o");
  if (!WinnersTable::Write(path, WinnersTable::Csv(som, width, data, args.Has("--hits"))))
    throw BatchRefusal(path + ": could not be written");
  out << "wrote " << path << std::endl;
  return 0;
}
