// A static function taking a function, and a service handed in.
struct Reader
{
    static bool readAlone(const QByteArray &data, const std::function<void(const Page &)> &read);
    explicit Reader(std::function<QString()> provider) : m_provider(std::move(provider)) {}
    std::function<QString()> m_provider;
};
