// Registers the jobs option, whose integer is stored through the pointer.
desc.add_options()("jobs", value<int>(&jobs), "threads");
