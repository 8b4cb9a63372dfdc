// A service kept in a static for whoever sets it.
std::function<QString()> &provider()
{
    static std::function<QString()> held;
    return held;
}
