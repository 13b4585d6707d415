// The conversion phase of the batch job: every listed file converted into its temporary
// page file, on all cores.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "winapi.h"
#include "batch/page_plan.h"

namespace zq {

// One fork-join loop over the job's resolved input paths, statically divided over
// `threads` threads. Reports nothing: the state of each temporary file is the outcome. No
// exception leaves a worker; an item whose iteration runs out of memory keeps its
// temporary file unconverted.
void PreparePageFiles(const std::vector<WideString>& tempNames, const PagePlan& plan,
                      const std::vector<WideString>& inputs, int threads);

// "%s\%s" of the trimmed folder and name i: the input path of item i, as the job resolves it.
WideString BatchInputPath(const ImageFileList& files, std::int32_t i);

}  // namespace zq
