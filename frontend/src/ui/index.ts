export {
  Button,
  LinkButton,
  Card,
  Field,
  Input,
  Select,
  MessageLine,
  Spinner,
  LoadingPage,
} from './components';
export type { ButtonProps, ButtonVariant } from './components';
export { PasswordField } from './PasswordField';
export type { PasswordFieldProps } from './PasswordField';
export * from './Icons';
