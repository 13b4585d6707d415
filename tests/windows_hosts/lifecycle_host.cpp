// A host as an integrator writes one on Windows, for the tests of the library's life in a
// process: it links the C++ runtime statically, so the library's own runtime DLLs load and
// unload with it. Commands (exit status 0 when all went well, else the step that failed):
//   full-path DLL FOLDER NAME OUT   load the library by its full path with the altered search
//                                   path, convert FOLDER\NAME into the PDF OUT
//   thread-job FOLDER NAME OUT      the same conversion by the library of the host's folder, on
//                                   a thread the host creates; then the process exits
//   cycles N FOLDER NAME REPORT     N times: load the library, query FOLDER\NAME, free it; the
//                                   heaps' allocated bytes after 100 cycles and after N in
//                                   REPORT
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "ZqPmFcnv.h"

namespace {

enum Status { kDone = 0, kUsage = 2, kNoLibrary = 10, kNoFactory = 11, kNoObject = 12, kJobFailed = 13 };

Status Convert(HMODULE library, const wchar_t* folder, const wchar_t* name, const wchar_t* output) {
    auto factory = reinterpret_cast<PFN_CreateImgFcnvClass>(
        reinterpret_cast<void*>(GetProcAddress(library, "CreateImgFcnvClass")));
    if (factory == nullptr) return kNoFactory;
    IImgFcnv* object = factory();
    if (object == nullptr) return kNoObject;
    const wchar_t* names[] = {name};
    const ImageFileList files{folder, 1, 0, names};
    const FcnvResult result = object->ConvertFilesToPdf(&files, 1, false, output, 3, nullptr, 0);
    object->Release();
    return result == FCNV_OK ? kDone : kJobFailed;
}

struct Job {
    HMODULE library;
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* output;
    Status status;
};

DWORD WINAPI RunJob(void* parameter) {
    Job* job = static_cast<Job*>(parameter);
    job->status = Convert(job->library, job->folder, job->name, job->output);
    return 0;
}

// Bytes allocated in every heap of the process.
unsigned long long HeapBytes() {
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    unsigned long long total = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return total;
}

Status Query(HMODULE library, const wchar_t* path) {
    auto factory = reinterpret_cast<PFN_CreateImgFcnvClass>(
        reinterpret_cast<void*>(GetProcAddress(library, "CreateImgFcnvClass")));
    if (factory == nullptr) return kNoFactory;
    IImgFcnv* object = factory();
    if (object == nullptr) return kNoObject;
    std::int32_t width = 0, height = 0, pages = 0;
    std::int16_t bits = 0;
    const FcnvResult result = object->GetImageInfo(path, &width, &height, &bits, &pages);
    object->Release();
    return result == FCNV_OK ? kDone : kJobFailed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 6 && std::wcscmp(argv[1], L"full-path") == 0) {
        HMODULE library = LoadLibraryExW(argv[2], nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (library == nullptr) return kNoLibrary;
        const Status status = Convert(library, argv[3], argv[4], argv[5]);
        FreeLibrary(library);
        return status;
    }
    if (argc == 5 && std::wcscmp(argv[1], L"thread-job") == 0) {
        Job job{LoadLibraryW(L"ZqPmFcnv.dll"), argv[2], argv[3], argv[4], kNoLibrary};
        if (job.library == nullptr) return kNoLibrary;
        HANDLE thread = CreateThread(nullptr, 0, RunJob, &job, 0, nullptr);
        if (thread == nullptr) return kUsage;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return job.status;  // the process exits at once, the library still loaded
    }
    if (argc == 6 && std::wcscmp(argv[1], L"cycles") == 0) {
        const int cycles = _wtoi(argv[2]);
        wchar_t path[MAX_PATH * 2];
        std::swprintf(path, sizeof path / sizeof path[0], L"%ls\\%ls", argv[3], argv[4]);
        unsigned long long early = 0;
        for (int i = 1; i <= cycles; ++i) {
            HMODULE library = LoadLibraryW(L"ZqPmFcnv.dll");
            if (library == nullptr) return kNoLibrary;
            const Status status = Query(library, path);
            FreeLibrary(library);
            if (status != kDone) return status;
            if (i == 100) early = HeapBytes();
        }
        FILE* report = _wfopen(argv[5], L"w");
        if (report == nullptr) return kUsage;
        std::fprintf(report, "%llu %llu\n", early, HeapBytes());
        std::fclose(report);
        return kDone;
    }
    return kUsage;
}
