// Data subsystem lifecycle.
#include "data/data.h"

#include "data/data_env.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "data/streams.h"

namespace gestor {

void DataInit() {
  DataEnvInit();
  StreamsInit();
  DictionaryInit();
  RecordBuffersInit();
  DataFilesInit();
  IndexesInit();
}

void DataDone() {
  DataFilesDone();
  IndexesDone();
  RecordBuffersDone();
  DictionaryDone();
  StreamsDone();
  DataEnvDone();
}

}  // namespace gestor
