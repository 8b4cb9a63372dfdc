// An object's own hook, set on the object that was handed it.
class Opener
{
public:
    void setOpenHook(std::function<void(const QUrl &)> hook);
    static Opener *forUrl(const QUrl &url);
};
