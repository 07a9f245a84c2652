struct Runner {
    void go();
};
void run_step();  // once old_step
void seed(int s);
