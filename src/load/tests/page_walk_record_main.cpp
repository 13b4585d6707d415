// A helper of the tests of files rewritten in place: a fresh process's page walk of a file.
//   zq_page_walk_record FILE SPLIT_FOLDER RECORD
// writes the record of the walk (page_walk_record.h) to RECORD. Exit status: 0 when it was
// written; 100 when the library gave no object or the record could not be written; 101 on
// bad arguments.
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "file_bytes.h"
#include "page_walk_record.h"

int main(int argc, char** argv) {
    if (argc != 4) return 101;
    IImgFcnv* object = CreateImgFcnvClass();
    if (object == nullptr) return 100;
    const std::string record = zqsupport::RecordPageWalk(*object, argv[1], argv[2]);
    object->Release();
    return zqsupport::WriteBytes(argv[3], std::vector<std::uint8_t>(record.begin(), record.end())) ? 0 : 100;
}
