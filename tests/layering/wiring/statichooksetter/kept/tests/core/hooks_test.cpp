// A test double may install its hook statically.
struct Double
{
    static void setOpenHook(std::function<void(const QUrl &)> hook);
};
