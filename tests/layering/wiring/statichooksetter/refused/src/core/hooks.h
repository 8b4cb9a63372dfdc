// A hook the application installs into the class at start-up.
class Opener
{
public:
    static void setOpenHook(std::function<void(const QUrl &)> hook);
};
