import "./styles.css";
import { windowRoute } from "./entry";

windowRoute();
