// A host for the binding tests: loads the library from its own folder, as an application
// does, and runs the commands of its arguments, printing one line per observation.
//   create            call the factory; prints "object" or "null"
//   distinct          whether the two most recent objects differ
//   loaded NAME       whether module NAME is loaded
//   install SRC DST   copy a file (to make a module appear between calls)
//   info PATH         GetImageInfo of the most recent object; prints the result code
//   pdf DIR OUT A,B   ConvertFilesToPdf of files A, B... in DIR; prints the result code
//   release           release every object
//   unload            unload the library
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace {

WideString Wide(const std::string& text) { return WideString(text.begin(), text.end()); }

}  // namespace

int main(int argc, char** argv) {
    HMODULE library = LoadLibraryW(WIDE("ZqPmFcnv.dll"));
    if (library == nullptr) {
        std::printf("library not loaded: %u\n", static_cast<unsigned>(GetLastError()));
        return 1;
    }
    auto factory = reinterpret_cast<PFN_CreateImgFcnvClass>(
        reinterpret_cast<void*>(GetProcAddress(library, "CreateImgFcnvClass")));
    if (factory == nullptr) return 1;

    std::vector<IImgFcnv*> objects;
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        if (command == "create") {
            IImgFcnv* object = factory();
            std::printf("%s\n", object != nullptr ? "object" : "null");
            if (object != nullptr) objects.push_back(object);
        } else if (command == "distinct") {
            const bool distinct = objects.size() >= 2 && objects[objects.size() - 1] != objects[objects.size() - 2];
            std::printf("%s\n", distinct ? "distinct" : "same");
        } else if (command == "loaded" && i + 1 < argc) {
            const std::string name = argv[++i];
            std::printf("%s %s\n", name.c_str(), GetModuleHandleW(Wide(name).c_str()) ? "loaded" : "absent");
        } else if (command == "install" && i + 2 < argc) {
            std::ifstream in(argv[i + 1], std::ios::binary);
            std::ofstream out(argv[i + 2], std::ios::binary);
            out << in.rdbuf();
            i += 2;
        } else if (command == "info" && i + 1 < argc && !objects.empty()) {
            std::int32_t width = 0, height = 0, pages = 0;
            std::int16_t bits = 0;
            const FcnvResult result = objects.back()->GetImageInfo(Wide(argv[++i]).c_str(), &width, &height, &bits, &pages);
            std::printf("info %d\n", static_cast<int>(result));
        } else if (command == "pdf" && i + 3 < argc && !objects.empty()) {
            const WideString folder = Wide(argv[i + 1]);
            const WideString output = Wide(argv[i + 2]);
            std::vector<WideString> names;
            std::string list = argv[i + 3];
            for (std::size_t start = 0; start <= list.size();) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                names.push_back(Wide(list.substr(start, comma - start)));
                start = comma + 1;
            }
            std::vector<const WCHAR*> pointers;
            for (const WideString& name : names) pointers.push_back(name.c_str());
            const ImageFileList files{folder.c_str(), static_cast<std::int32_t>(pointers.size()), 0,
                                      pointers.data()};
            const FcnvResult result = objects.back()->ConvertFilesToPdf(
                &files, files.nameCount, false, output.c_str(), 3, WIDE("Scans"), 0);
            std::printf("pdf %d\n", static_cast<int>(result));
            i += 3;
        } else if (command == "release") {
            for (IImgFcnv* object : objects) object->Release();
            objects.clear();
        } else if (command == "unload") {
            std::printf("%s\n", FreeLibrary(library) ? "unloaded" : "still loaded");
        } else {
            std::printf("bad command %s\n", command.c_str());
            return 2;
        }
    }
    for (IImgFcnv* object : objects) object->Release();
    return 0;
}
